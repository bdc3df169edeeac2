#pragma once
// One running copy per user. The first start holds a lock in the user's runtime folder and listens on
// a local socket beside it; a later start finds the lock taken and hands its activation and its files
// to the running copy instead of starting.
#include "runtime/UniqueFd.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <vector>

class QLocalServer;

namespace shrinkwell {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder`: where the lock and the socket live; runtimeFolder() for the program.
    explicit SingleInstance(std::filesystem::path folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/Shrinkwell, else Qt's private runtime folder for this user (never a folder
    // others may write to).
    static std::filesystem::path runtimeFolder();

    // True when this process is the first: it holds the lock and listens from now on.
    bool claim();
    // Hands the activation and the files to the running copy; true once it confirmed receipt.
    bool forward(const std::vector<std::filesystem::path>& files, int timeoutMs = 10000);

signals:
    // A later start asked to be shown, with the files it was given (absolute).
    void activated(const std::vector<std::filesystem::path>& files);

private:
    void receive();
    std::filesystem::path folder_;
    UniqueFd lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace shrinkwell
