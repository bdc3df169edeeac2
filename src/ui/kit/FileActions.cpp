#include "ui/kit/FileActions.h"

#include <QMap>

#include "lists/LocalLibrary.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMap>
#include <QStandardPaths>
#include <QUrl>

namespace shrinkwell {

std::optional<QString> FileActions::chooseFolder(const QString& start, QWidget* parent, const QString& title) {
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(start);
    dialog.setLabelText(QFileDialog::Accept, "Choose");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

namespace {

// Qt's folder chooser refuses a name that does not exist yet, so the user would have to find its
// new-folder button first. This one takes a new name in a folder that exists, or an empty folder.
class NewFolderChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1) {
            const QFileInfo info(chosen.first());
            const bool newName = !info.exists() && info.dir().exists();
            const bool emptyFolder = info.isDir() && QDir(info.filePath()).isEmpty();
            if (newName || emptyFolder)
                return QDialog::accept();
            if (info.exists() && !info.isDir()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("“%1” is a file. Type the name of a new folder, or choose an empty "
                                                    "folder.")
                                         .arg(info.fileName()));
                return;
            }
        }
        QFileDialog::accept(); // opens a folder with something in it
    }
};

} // namespace

std::optional<QString> FileActions::chooseNewFolder(const QString& start, QWidget* parent, const QString& title) {
    NewFolderChooser dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setNameFilter("Folders (*)");
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setDirectory(start);
    dialog.setLabelText(QFileDialog::FileName, "Folder name:");
    dialog.setLabelText(QFileDialog::Accept, "Create");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::cleanPath(dialog.selectedFiles().first());
}

namespace {

// Qt's own chooser in several-files mode, except that confirming takes the selected folders as they
// are instead of opening them; a double-click still opens a folder.
class VideoChooser : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty())
            return;
        for (const QString& path : chosen) {
            if (!QFileInfo::exists(path))
                return QFileDialog::accept(); // lets the dialog say what is missing
        }
        QDialog::accept();
    }
};

} // namespace

namespace {

// Qt's chooser for several files and folders at once, with a note under it saying what happens to
// them; `filter` narrows what it lists (empty: everything).
QStringList chooseFilesAndFolders(QWidget* parent, const QString& title, const QString& accept, const QString& start,
                                  const QString& filter, const QString& note) {
    VideoChooser dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setWindowTitle(title);
    dialog.setLabelText(QFileDialog::Accept, accept);
    if (!filter.isEmpty()) {
        dialog.setNameFilter(filter);
        dialog.setOption(QFileDialog::HideNameFilterDetails);
    }
    dialog.setDirectory(start);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(new QLabel(note), grid->rowCount(), 0, 1, grid->columnCount());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace

QStringList FileActions::chooseVideos(QWidget* parent) {
    QStringList patterns;
    for (const std::string& extension : LocalLibrary::videoExtensions())
        patterns << "*." + QString::fromStdString(extension) << "*." + QString::fromStdString(extension).toUpper();
    return chooseFilesAndFolders(parent, "Add Videos", "Add", QDir::homePath(), "Videos (" + patterns.join(' ') + ")",
                                 "Choose videos or folders with videos. Files are only read, never changed.");
}

QStringList FileActions::choosePhotos(QWidget* parent) {
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    const QString start = pictures.isEmpty() || !QDir(pictures.first()).exists() ? QDir::homePath() : pictures.first();
    return chooseFilesAndFolders(parent, "Import Photos", "Import", start, QString(),
                                 "Choose photos, videos or folders. They are copied into the library; the files you "
                                 "choose are not changed.");
}

namespace {

bool showInFileManager(const QStringList& paths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface fileManager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                               "org.freedesktop.FileManager1", bus);
    // A file manager answers at once; a hung bus must not freeze the window for long.
    fileManager.setTimeout(3000);
    QStringList uris;
    for (const QString& path : paths)
        uris << QUrl::fromLocalFile(path).toString();
    QDBusReply<void> reply = fileManager.call("ShowItems", uris, QString());
    return reply.isValid();
}

} // namespace

FileActions::RevealRoutes FileActions::desktopRoutes() {
    return {
        .showItem = [](const QString& path) { return showInFileManager({path}); },
        .openFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); },
        .showItems = showInFileManager,
    };
}

void FileActions::revealAll(const QStringList& paths, const RevealRoutes& routes) {
    QMap<QString, QStringList> present; // folder -> its existing files, in the given order
    QStringList folders;                // folders to open, each once
    for (const QString& path : paths) {
        QFileInfo item(path);
        if (item.exists())
            present[item.absolutePath()] << item.absoluteFilePath();
        else if (!folders.contains(item.absolutePath()))
            folders << item.absolutePath();
    }
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        const bool shown = it.value().size() == 1 ? routes.showItem(it.value().front())
                           : routes.showItems        ? routes.showItems(it.value())
                                                     : false;
        // A folder whose files are shown needs no second window for its missing ones.
        if (shown)
            folders.removeAll(it.key());
        else if (!folders.contains(it.key()))
            folders << it.key();
    }
    for (const QString& folder : folders)
        routes.openFolder(folder);
}

void FileActions::reveal(const QString& path, const RevealRoutes& routes) {
    QFileInfo item(path);
    if (item.exists() && routes.showItem(item.absoluteFilePath()))
        return;
    routes.openFolder(item.absolutePath());
}

} // namespace shrinkwell
