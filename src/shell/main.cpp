#include "ui/base/AppSignals.h"
#include "ui/base/PaintThreads.h"
#include "ui/base/QtMainQueue.h"
#include "ui/base/UiContext.h"
#include "ui/base/WindowRegistry.h"
#include "shell/AppCommands.h"
#include "shell/AppDelegate.h"
#include "shell/DesktopAppearance.h"
#include "shell/LaunchArguments.h"
#include "shell/MainWindow.h"
#include "shell/QuitGuard.h"
#include "shell/Screens.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "appmodel/AppModel.h"
#include "appmodel/AppUpdater.h"
#include "platform/defaults/UserDefaults.h"
#include "runtime/FreedMemory.h"
#include "runtime/QualityOfService.h"
#include "runtime/QuitDeadline.h"
#include "tools/ChildProcesses.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/kit/DialogTitleFit.h"
#include "ui/kit/IconTheme.h"
#include "video/export/NativeVideoExporter.h"

#include <QApplication>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <QThreadPool>

#include <cstdio>

using namespace shrinkwell;

int main(int argc, char** argv) {
    // Before any thread starts: the window's thread is the user-interactive one; what it starts is not.
    makeThisThreadInteractive();
    keepFreedPagesForReuse();
    QApplication app(argc, argv);
    // Qt paints large fills partly on its global pool: those threads wait for a CPU as the window would.
    makePaintThreadsInteractive(*QThreadPool::globalInstance());
    QApplication::setApplicationName("Pressbloom");
    QApplication::setOrganizationName("Shrinkwell");
    QApplication::setDesktopFileName("pressbloom");
    IconTheme::install();
    DialogTitleFit::install();
    QApplication::setWindowIcon(QIcon::fromTheme("pressbloom", QIcon(":/pressbloom.svg")));

    // First, so a termination during start-up still ends the program in order.
    TerminationSignals termination;
    const auto arguments = LaunchArguments::parse(QApplication::arguments().mid(1), std::filesystem::current_path());
    DesktopAppearance appearance(DesktopAppearance::desktopReader(), DesktopAppearance::forcedScheme(arguments.options));
    appearance.start();

    SingleInstance instance(SingleInstance::runtimeFolder());
    if (!instance.claim()) {
        if (instance.forward(arguments.files)) return 0;
        std::fputs("Pressbloom is already running but did not answer. Wait a moment and try again, "
                   "or quit the running Pressbloom first.\n",
                   stderr);
        return 1;
    }

    // The route choice asks whether VAAPI really encodes here; the probe runs on first use.
    NativeVideoExporter::installHardwareCheck();

    AppDelegate delegate(AppDelegate::liveOptions());
    QObject::connect(&termination, &TerminationSignals::received, &delegate,
                     [&delegate](int) { delegate.terminateWithoutAsking(); });
    // Files a later start hands over wait like files given on the command line.
    delegate.open(arguments.files);
    QObject::connect(&instance, &SingleInstance::activated, &delegate,
                     [&delegate](const std::vector<std::filesystem::path>& files) {
                         delegate.open(files);
                         delegate.reopen();
                     });

    QtMainQueue mainQueue(&app);
    std::unique_ptr<AppModel> model = AppModel::launch(mainQueue);
    AppUpdater updater;
    updater.isEncoding = [&model] { return model->queue().currentJobID().has_value(); };
    WindowRegistry windows;
    AppSignals bus;
    // The argument domain alone: no file behind it, so nothing stored ever answers for it.
    const UserDefaults launchArguments({}, arguments.options);
    const auto thumbnails = ThumbnailService::forFiles(mainQueue);
    const UiContext context{
        .mainQueue = &mainQueue,
        .model = model.get(),
        .settings = &model->settings(),
        .jobs = &model->jobs(),
        .updater = &updater,
        .windows = &windows,
        .bus = &bus,
        .thumbnails = thumbnails.get(),
        .launchArguments = &launchArguments,
    };

    registerWindowFactories(windows, context);
    MainWindow window(context, makeSectionScreen, makeSectionInspector, MainWindow::launchSection(launchArguments));
    AppCommands commands(context, delegate);
    commands.activeViewer = [&window]() -> ViewerModel* {
        return QApplication::activeWindow() == &window ? &window.state().viewer() : nullptr;
    };
    commands.activeWindow = [&window]() -> MainWindow* { return QApplication::activeWindow() == &window ? &window : nullptr; };
    commands.install(*window.menuBar());
    delegate.setMainWindow(&window);
    QObject::connect(&window, &MainWindow::firstShown, &delegate,
                     [&] { delegate.connectModel(context, &model->localLibrary()); });
    delegate.observe(app);

    // The default size is in device-independent pixels: on a small screen or at a large scale it must shrink,
    // leaving room for the frame the window manager adds.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.resize(window.size().boundedTo(screen->availableGeometry().size() * 0.92));
    placeWithinScreen(window);
    window.show();
    const int code = app.exec();
    // The destructors below stop and join every job and sampler; the quit ends within the limit even
    // when an encoder is inside a picture it cannot leave. A quit through the delegate armed it already.
    armQuitDeadline(AppDelegate::quitDeadline, code,
                    QuitGuard::unfinishedAtQuit(QuitGuard::making(model->jobs()), model->photoEstimates().isMeasuring()),
                    ChildProcesses::killAll);
    return code;
}
