#pragma once
// The file choosers and "Show in File Manager" that every screen shares.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace shrinkwell {

namespace FileActions {

// A modal folder chooser titled `title` starting in `start` (new folders allowed); the chosen folder,
// or nothing when cancelled.
std::optional<QString> chooseFolder(const QString& start, QWidget* parent = nullptr,
                                    const QString& title = QStringLiteral("Choose Folder"));
// A modal chooser for a folder to make something new in, titled `title` and starting in `start`: the
// user types the name of a folder that does not exist yet (the caller makes it) or picks an empty one;
// a folder with something in it is opened instead. Nothing when cancelled.
std::optional<QString> chooseNewFolder(const QString& start, QWidget* parent, const QString& title);
// A modal chooser for videos and folders, several at once; the chosen paths in the dialog's order,
// empty when cancelled. Files are only read.
QStringList chooseVideos(QWidget* parent = nullptr);
// The same chooser for photos, videos and folders to import into the library, starting in the
// user's pictures folder; empty when cancelled.
QStringList choosePhotos(QWidget* parent = nullptr);

// The two ways the desktop can show a path; replaced in tests.
struct RevealRoutes {
    // Asks the file manager to show the item selected; false when no file manager answered.
    std::function<bool(const QString& path)> showItem;
    // Opens a folder with the desktop's default handler.
    std::function<void(const QString& folder)> openFolder;
    // Asks the file manager to show several items of one folder selected, in one window.
    std::function<bool(const QStringList& paths)> showItems;
};
// The session's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems), and the desktop's
// URL handler for folders.
RevealRoutes desktopRoutes();

// Shows `path` selected in the file manager when it exists; otherwise, or when no file manager
// answers, opens the folder that holds (or would hold) it. Reports nothing when neither works.
void reveal(const QString& path, const RevealRoutes& routes = desktopRoutes());
// Several paths with one request per folder: the existing files of a folder shown selected
// together, each folder of missing files opened once.
void revealAll(const QStringList& paths, const RevealRoutes& routes = desktopRoutes());

} // namespace FileActions

} // namespace shrinkwell
