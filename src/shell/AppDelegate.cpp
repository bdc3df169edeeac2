#include "shell/AppDelegate.h"

#include "ui/base/AppSignals.h"
#include "ui/base/KeyedWindows.h"
#include "shell/QuitGuard.h"
#include "appmodel/AppModel.h"
#include "appmodel/jobs/JobsModel.h"
#include "lists/LocalLibrary.h"
#include "runtime/QuitDeadline.h"
#include "tools/ChildProcesses.h"

#include <QApplication>
#include <QInputEvent>
#include <QMenu>
#include <QPointer>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

namespace shrinkwell {

static_assert(AppDelegate::stopGrace < AppDelegate::quitDeadline && AppDelegate::quitDeadline < AppDelegate::quitLimit,
              "a child's grace ends before the deadline, and the deadline leaves the system time to end the process");
static_assert(AppDelegate::quitDeadline + ChildProcesses::killWait < AppDelegate::quitLimit,
              "the deadline's wait for the killed children ends before the quit's limit");

AppDelegate::Options AppDelegate::liveOptions() {
    return {
        .stopEncoders = [] { ChildProcesses::stopAll(stopGrace); },
        .trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); },
        .confirmQuit = QuitGuard::confirm,
        .exit = [] { QCoreApplication::quit(); },
        // From the quit on: the event loop may still take a while to end, and then the workers' owners join them.
        .endSoon =
            [](const std::string& line, std::chrono::steady_clock::time_point decidedAt) {
                const Seconds passed = std::chrono::steady_clock::now() - decidedAt;
                armQuitDeadline(std::max(quitDeadline - passed, Seconds(0)), 0, line, ChildProcesses::killAll);
            },
    };
}

AppDelegate::AppDelegate(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::setMainWindow(QWidget* window) {
    if (mainWindow_) mainWindow_->removeEventFilter(this);
    mainWindow_ = window;
    if (window) window->installEventFilter(this);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // A key that is a shortcut (Ctrl+Q) comes as ShortcutOverride alone.
    const auto type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride || type == QEvent::MouseButtonPress ||
        type == QEvent::MouseButtonRelease)
        lastInputStamp_ = static_cast<std::uint32_t>(static_cast<const QInputEvent*>(event)->timestamp());
    if (watched == mainWindow_ && event->type() == QEvent::Close && !mainWindowMayClose()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::mainWindowMayClose() {
    if (terminating_ || asking_ || !jobRuns() || options_.trayAvailable() || otherWindowsOpen()) return true;
    // Nothing could bring the window back once it is gone: ask while it is still there.
    if (!shouldTerminate()) return false;
    terminating_ = true;
    options_.exit();
    return true;
}

bool AppDelegate::otherWindowsOpen() const {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == mainWindow_ || !widget->isVisible() || !widget->isWindow()) continue;
        const auto type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen) continue;
        return true;
    }
    return false;
}

void AppDelegate::observe(QGuiApplication& application) {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    application.installEventFilter(this);
    connect(&application, &QGuiApplication::lastWindowClosed, this, &AppDelegate::lastWindowClosed);
    connect(&application, &QGuiApplication::commitDataRequest, this, &AppDelegate::commitData);
    connect(&application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && context_.model) context_.model->applicationDidBecomeActive();
    });
}

void AppDelegate::connectModel(const UiContext& context, LocalLibrary* localFiles) {
    context_ = context;
    localFiles_ = localFiles;
    flushPending();
}

void AppDelegate::open(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files)
        if (file.is_absolute()) pending_.push_back(file);
    flushPending();
}

void AppDelegate::flushPending() {
    if (!isConnected() || pending_.empty()) return;
    auto files = std::exchange(pending_, {});
    // After the current event, like every hand-over of opened files: one call, in the given order.
    QTimer::singleShot(0, this, [this, files = std::move(files)]() mutable {
        localFiles_->add(std::move(files));
        if (context_.bus) context_.bus->showSection(SidebarSection::localFiles);
    });
}

void AppDelegate::reopen() {
    if (!mainWindow_) return;
    keptInBackground_ = false;
    if (tray_) tray_->hide();
    raiseWindow(*mainWindow_);
}

bool AppDelegate::shouldTerminate() {
    if (context_.jobs) {
        if (QuitGuard::inProgress(*context_.jobs)) {
            // The question hands the keys to its parent as it closes: a quit asked from another window
            // (Preferences) asks over that window, and gives the keys back to it when the user keeps
            // encoding.
            const QPointer<QWidget> asker = QApplication::activeWindow();
            QWidget* parent = asker && asker->isVisible()                  ? asker.data()
                              : mainWindow_ && mainWindow_->isVisible() ? mainWindow_.data()
                                                                        : nullptr;
            // The question names what would start over; a job that began while it waits would be cut
            // unnamed, so none begins until the answer, and after Keep Encoding the queue goes on as it was.
            context_.jobs->holdStarts(true);
            asking_ = true;
            const bool quit = options_.confirmQuit(parent, *context_.jobs);
            asking_ = false;
            if (!quit) {
                context_.jobs->holdStarts(false);
                if (asker && asker->isVisible() && asker != QApplication::activeWindow()) {
                    asker->raise();
                    asker->activateWindow();
                }
                return false;
            }
        }
    }
    stopWork(inputMoment());
    return true;
}

std::chrono::steady_clock::time_point AppDelegate::inputMoment() const {
    using std::chrono::milliseconds;
    const auto now = options_.now();
    if (!lastInputStamp_) return now;
    // X11 and Wayland stamp input with the monotonic clock's milliseconds, cut to 32 bits. A stamp of
    // another clock, or of an input long past, tells nothing of this moment.
    const auto nowStamp = static_cast<std::uint32_t>(std::chrono::duration_cast<milliseconds>(now.time_since_epoch()).count());
    const milliseconds age(static_cast<std::uint32_t>(nowStamp - *lastInputStamp_));
    if (age > milliseconds(10'000)) return now;
    return now - std::min(age, std::chrono::duration_cast<milliseconds>(longestInputWait));
}

void AppDelegate::stopWork(std::chrono::steady_clock::time_point decidedAt) {
    // Whatever starts now would only be cut.
    if (context_.jobs) context_.jobs->holdStarts(true);
    PhotoEstimateStore* estimates = context_.model ? &context_.model->photoEstimates() : nullptr;
    const bool measuring = estimates && estimates->isMeasuring();
    if (options_.endSoon)
        options_.endSoon(QuitGuard::unfinishedAtQuit(context_.jobs ? QuitGuard::making(*context_.jobs) : std::nullopt,
                                                     measuring),
                         decidedAt);
    // Like an encode: no new sample starts, and the running ones end with the child processes.
    if (measuring) estimates->cancel();
    options_.stopEncoders();
}

void AppDelegate::quit() {
    if (terminating_) return;
    // Asked again while the question is open (the quit key pressed a second time, the tray's Quit):
    // that is the answer.
    if (asking_) {
        QuitGuard::answerQuit();
        return;
    }
    if (!shouldTerminate()) {
        // A quit refused from the tray or from the last window brings the window back.
        if (mainWindow_ && !mainWindow_->isVisible()) reopen();
        return;
    }
    terminating_ = true;
    options_.exit();
}

void AppDelegate::terminateWithoutAsking() {
    if (terminating_) return;
    terminating_ = true;
    stopWork(options_.now());
    options_.exit();
}

bool AppDelegate::jobRuns() const { return context_.jobs && context_.jobs->hasCurrentJob(); }

void AppDelegate::lastWindowClosed() {
    // The question's own box closing, or a window that is back already, ends nothing.
    if (terminating_ || asking_ || (mainWindow_ && mainWindow_->isVisible())) return;
    if (!jobRuns() || !options_.trayAvailable()) {
        quit();
        return;
    }
    if (!tray_) {
        tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        tray_->setToolTip(tr("Pressbloom is encoding"));
        auto* menu = new QMenu();
        connect(tray_, &QObject::destroyed, menu, &QObject::deleteLater);
        menu->addAction(tr("Show"), this, &AppDelegate::reopen);
        menu->addAction(tr("Quit"), this, &AppDelegate::quit);
        tray_->setContextMenu(menu);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) reopen();
        });
        queueWatch_ = context_.jobs->stateChanged.connect([this] { leaveTrayWhenIdle(); });
    }
    keptInBackground_ = true;
    tray_->show();
}

void AppDelegate::leaveTrayWhenIdle() {
    // Kept only for the jobs: once the queue is idle with no window open, the program ends.
    if (!keptInBackground_ || jobRuns() || context_.jobs->isActive()) return;
    keptInBackground_ = false;
    tray_->hide();
    terminateWithoutAsking();
}

void AppDelegate::commitData(QSessionManager& manager) {
    if (!jobRuns()) return;
    if (asking_ || !manager.allowsInteraction()) return;
    const bool quit = shouldTerminate();
    manager.release();
    if (!quit) manager.cancel();
}

} // namespace shrinkwell
