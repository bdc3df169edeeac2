#pragma once
// The application's behaviour around its windows: files opened with it wait until the model is
// connected and then go to the local files in one call; a later start or the tray brings the main
// window back; quitting asks first while a job encodes; termination signals quit without asking;
// closing the last window keeps the program only while jobs run and a tray can bring it back, and
// with no tray it asks before the window goes.
#include "ui/base/UiContext.h"
#include "runtime/Dates.h"
#include "runtime/Signal.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <vector>

class QGuiApplication;
class QSessionManager;
class QSystemTrayIcon;
class QWidget;

namespace shrinkwell {

class LocalLibrary;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Options {
        // Asks every child process to end and returns at once; those left after stopGrace are killed
        // (ChildProcesses::stopAll).
        std::function<void()> stopEncoders;
        // Whether the desktop shows tray icons.
        std::function<bool()> trayAvailable;
        // Asks whether to quit while the jobs' work encodes (QuitGuard::inProgress names it); true for "Quit".
        std::function<bool(QWidget* parent, const JobsModel& jobs)> confirmQuit;
        // Ends the event loop.
        std::function<void()> exit;
        // Once the quit is decided, at `decidedAt`: ends the program soon after that moment whatever still
        // runs, writing `line` if it has to (armQuitDeadline).
        std::function<void(const std::string& line, std::chrono::steady_clock::time_point decidedAt)> endSoon;
        std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    };
    static Options liveOptions();
    // How long a quit may take from the moment it is decided, whatever a worker still does.
    static constexpr Seconds quitLimit{3};
    // When the quit's deadline ends the program (armQuitDeadline): the system still needs a moment to tear
    // the process and its killed children down, longer on a busy machine, and all of it is gone by quitLimit.
    static constexpr Seconds quitDeadline{2.5};
    // How long a child may take to end on its own at quit before it is killed, while the rest of the quit
    // goes on; shorter than quitDeadline, so a child gets it whenever the quit itself takes that long. A
    // killed encoder at background priority on a busy machine still takes the system up to a second to
    // end (its memory to free at its low share), and it must be gone before the program is.
    static constexpr Seconds stopGrace{1};
    // The moment a person decided to quit is when the window system saw the key or the click, which a busy
    // window's thread may take a while to reach: the deadline counts from that moment, though never from so
    // long ago that the children's grace would end after it.
    static constexpr Seconds longestInputWait = quitDeadline - stopGrace;

    explicit AppDelegate(Options options, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The main window, shown again by a later start, the tray and a refused quit. Its closing is
    // watched: with a job encoding and no tray it asks first and stays open on "Keep Encoding".
    void setMainWindow(QWidget* window);
    // Follows the application: its last window closing, the session ending, activation (which
    // tells the model to pick up library changes made meanwhile) and the moment of each key press and
    // click. Quitting on the last window is left to lastWindowClosed(). Called after the program's other
    // filters of the application's events are installed, so the moment of an input is known before
    // they act on it.
    void observe(QGuiApplication& application);
    // Connects the model: files opened before are handed over now, to `localFiles`.
    void connectModel(const UiContext& context, LocalLibrary* localFiles);
    bool isConnected() const { return localFiles_ != nullptr; }

    // Files opened with the program (command line or a later start); relative paths are dropped.
    void open(const std::vector<std::filesystem::path>& files);
    const std::vector<std::filesystem::path>& pending() const { return pending_; }
    // A later start asked to be shown: the main window comes forward, restored and active.
    void reopen();

    // The quit guard: false when the user keeps the job running; otherwise the child processes are
    // stopped and the answer is true. No job starts while it asks, nor once the quit is decided.
    bool shouldTerminate();
    // Quits through the guard; while the guard's question is open, answers it with "Quit".
    void quit();
    // SIGTERM, SIGINT, SIGHUP: no question.
    void terminateWithoutAsking();
    // The last window was closed.
    void lastWindowClosed();
    // The session ends: asks through the guard where the session manager lets us.
    void commitData(QSessionManager& manager);

    // Running on with no window, for the jobs, behind the tray icon.
    bool isKeptInBackground() const { return keptInBackground_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void flushPending();
    // Quitting, decided at `decidedAt`: no job starts any more, the deadline is armed, the photo-size
    // measuring stopped and the child processes ended.
    void stopWork(std::chrono::steady_clock::time_point decidedAt);
    // When the input being handled now reached the window system; now when that is unknown.
    std::chrono::steady_clock::time_point inputMoment() const;
    bool jobRuns() const;
    bool mainWindowMayClose();
    bool otherWindowsOpen() const;
    void leaveTrayWhenIdle();

    Options options_;
    UiContext context_;
    LocalLibrary* localFiles_ = nullptr;
    QPointer<QWidget> mainWindow_;
    std::vector<std::filesystem::path> pending_;
    QSystemTrayIcon* tray_ = nullptr;
    bool terminating_ = false;
    // The question is on screen: closing its box must not count as the last window closing.
    bool asking_ = false;
    bool keptInBackground_ = false;
    // The window system's stamp of the last key press or click: milliseconds of the monotonic clock.
    std::optional<std::uint32_t> lastInputStamp_;
    Connection queueWatch_;
};

} // namespace shrinkwell
