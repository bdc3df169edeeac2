#include "shell/SingleInstance.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace shrinkwell {

namespace {

// A request is one JSON line; anything longer than this is no request of ours.
constexpr qint64 maxRequestBytes = 16 * 1024 * 1024;

QString socketPath(const std::filesystem::path& folder) { return QString::fromStdString((folder / "instance").string()); }

QByteArray encode(const std::vector<std::filesystem::path>& files) {
    QJsonArray list;
    for (const auto& file : files) list.append(QString::fromStdString(file.string()));
    return QJsonDocument(QJsonObject{{"activate", true}, {"files", list}}).toJson(QJsonDocument::Compact) + '\n';
}

std::vector<std::filesystem::path> decode(const QByteArray& line) {
    std::vector<std::filesystem::path> files;
    for (const auto& value : QJsonDocument::fromJson(line).object().value("files").toArray()) {
        const std::filesystem::path file = value.toString().toStdString();
        if (file.is_absolute()) files.push_back(file);
    }
    return files;
}

} // namespace

SingleInstance::SingleInstance(std::filesystem::path folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

std::filesystem::path SingleInstance::runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') return std::filesystem::path(runtime) / "Shrinkwell";
    // Qt makes this folder private to the user when it has to create it.
    return std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString()) /
           "Shrinkwell";
}

bool SingleInstance::claim() {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    ::chmod(folder_.c_str(), 0700);
    lock_ = UniqueFd(::open((folder_ / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // Without a lock file there is no way to tell a copy is running: start rather than refuse.
    if (lock_.valid() && ::flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        lock_ = UniqueFd();
        return false;
    }
    // The socket of a copy that died is left behind; the lock says it is nobody's now.
    QLocalServer::removeServer(socketPath(folder_));
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::receive);
    server_->listen(socketPath(folder_));
    return true;
}

void SingleInstance::receive() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestBytes) socket->abort();
                return;
            }
            const auto files = decode(socket->readLine(maxRequestBytes));
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT activated(files);
        });
    }
}

bool SingleInstance::forward(const std::vector<std::filesystem::path>& files, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running copy may hold the lock a moment before it listens.
    while (true) {
        socket.connectToServer(socketPath(folder_));
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(encode(files));
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) return false;
    }
    return socket.readLine().startsWith("ok");
}

} // namespace shrinkwell
