#pragma once
// What every window and screen is built with: the application model, the stores it owns, the window
// registry and the signal bus. Passed by reference into constructors; it outlives every widget.
namespace shrinkwell {

class AppModel;
class MainQueue;
class AppSettings;
class JobsModel;
class AppUpdater;
class AppSignals;
class ThumbnailService;
class UserDefaults;
struct WindowRegistry;

struct UiContext {
    // The Qt main queue every model of a window posts to; a main window needs it.
    MainQueue* mainQueue = nullptr;
    AppModel* model = nullptr;
    AppSettings* settings = nullptr;
    JobsModel* jobs = nullptr;
    AppUpdater* updater = nullptr;
    WindowRegistry* windows = nullptr;
    AppSignals* bus = nullptr;
    // The program's one thumbnail service: every list, inspector and job screen shares its caches.
    ThumbnailService* thumbnails = nullptr;
    // The launch arguments' "-key value" pairs alone ("openSection", "scrollBench", "benchWindow").
    const UserDefaults* launchArguments = nullptr;
};

} // namespace shrinkwell
