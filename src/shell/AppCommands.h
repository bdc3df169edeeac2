#pragma once
// The menu bar: its items, their keys, and the rules that title and enable them, recomputed whenever
// the queue, the scan or the updater publishes a change.
#include "ui/base/UiContext.h"
#include "ui/main/LibraryFolderChooser.h"
#include "runtime/Signal.h"

#include <QObject>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace shrinkwell {

class AppDelegate;
class MainWindow;
class ViewerModel;

class AppCommands : public QObject {
    Q_OBJECT
public:
    AppCommands(const UiContext& context, AppDelegate& delegate, QObject* parent = nullptr);

    // Fills an empty menu bar.
    void install(QMenuBar& bar);
    // Titles and enabled states as the observed objects stand now.
    void refresh();

    QAction* addFiles = nullptr;
    QAction* openLibrary = nullptr;
    QAction* newLibrary = nullptr;
    QAction* rescanLibrary = nullptr;
    QAction* importPhotos = nullptr;
    QAction* emptyRecentlyDeleted = nullptr;
    QAction* quit = nullptr;
    QAction* preferences = nullptr;
    QAction* startOrPause = nullptr;
    QAction* cancelCurrentJob = nullptr;
    QAction* clearCompleted = nullptr;
    QAction* openInViewer = nullptr;
    QAction* backToSection = nullptr;
    QAction* toggleSidebar = nullptr;   // "Hide Sidebar" or "Show Sidebar"
    QAction* toggleInspector = nullptr; // "Hide Inspector" or "Show Inspector"
    std::vector<QAction*> sections;   // overview ... statistics
    QMenu* rawPhotos = nullptr;       // "All RAW Photos", "RAW + JPEG", "RAW Only"
    QAction* checkForUpdates = nullptr;
    QAction* privacyPolicy = nullptr;
    // How Open Library… and New Library… ask for a folder (tests replace its questions).
    LibraryFolderChooser& libraryChooser() { return libraryChooser_; }
    // The viewer of the active main window, which the viewer's items act on; none without one.
    std::function<ViewerModel*()> activeViewer;
    // The active main window, whose sidebar and inspector column the View menu shows and hides.
    std::function<MainWindow*()> activeWindow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFile(QMenuBar& bar);
    void buildEdit(QMenuBar& bar);
    void buildView(QMenuBar& bar);
    void buildQueue(QMenuBar& bar);
    void buildHelp(QMenuBar& bar);
    void toggleQueue();
    void refreshViewerItems();
    void refreshWindowItems();
    void showRawPhotos(int filterIndex);

    UiContext context_;
    AppDelegate& delegate_;
    LibraryFolderChooser libraryChooser_;
    std::vector<Connection> observers_;
};

} // namespace shrinkwell
