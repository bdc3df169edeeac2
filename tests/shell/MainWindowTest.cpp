/*
 * Drives the main window through its signal bus, actions, key presses and settings, and checks the
 * section, toolbar, inspector, viewer, dialogs and rendering that result. Windows are built either
 * on a bare context of main queue and bus, or through a harness that adds a model, settings and a
 * fake photo library. Screens and inspectors come from factory functions, so a test can plug in
 * labels, recorders or the real screens. Table tests pair a `_data` slot with the slot of the same
 * name and pass enums as ints. Effects that need the event loop are polled up to a shared limit,
 * while a plain comparison right after a call means the effect must hold on return.
 */
#include "ui/base/AppSignals.h"
#include "ui/base/QtMainQueue.h"
#include "shell/MainWindow.h"
#include "appmodel/inspector/MediaSelectionInspection.h"
#include "shell/Screens.h"
#include "shell/SectionPlaceholder.h"
#include "shell/ShellTestSupport.h"
#include "appmodel/FakePhotoLibrary.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/kit/FramePacer.h"
#include "runtime/Uuid.h"
#include "ui/jobs/JobTableView.h"
#include "ui/jobs/QueueHeader.h"
#include "ui/main/LibraryStateView.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <fstream>

using namespace shrinkwell;

namespace {

// A screen that records the requests it takes; building it can be made slow.
struct Recorder {
    // Deliveries in order of arrival, paired with the section whose screen took them. Nothing is
    // removed, so the size counts deliveries and shows a repeated one.
    std::vector<std::pair<SidebarSection, SectionRequest>> taken;

    // The returned function keeps a pointer to this recorder, and so do the screens it builds.
    // Tests therefore declare the recorder before the window, which makes the window go first at
    // the end of the scope.
    MainWindow::ScreenFactory factory() {
        return [this](SidebarSection section, const UiContext& context, WindowState&) -> QWidget* {
            auto* screen = new QLabel(QString::fromStdString(title(section)));
            // The callback holds its own copy of `section`: one factory serves all sections, and
            // the parameter is gone by the time a request arrives.
            receiveSectionRequests(*screen, section, *context.bus,
                                   [this, section](SectionRequest request) { taken.emplace_back(section, request); });
            return screen;
        };
    }
};

QtMainQueue& mainQueue() {
    // Built on the first call, when the application object exists. At namespace scope it would be
    // built before main() and get a null `qApp`.
    static QtMainQueue queue(qApp);
    return queue;
}

// Fits the placeholder maker to the factory signature by dropping the window state. It is the
// harness's default, for tests that look at the window around the screen and not at the screen.
QWidget* placeholders(SidebarSection section, const UiContext& context, WindowState&) {
    return makeSectionPlaceholder(section, context);
}

// The photo and video sections as the browser shows them before its list: the library's state.
QWidget* stateScreens(SidebarSection section, const UiContext& context, WindowState& window) {
    // Just the two library sections get the real state view, wrapped around a label that stands
    // for the list. The other sections fall through to placeholders, so the factory can still
    // serve a whole window.
    if (section == SidebarSection::photos || section == SidebarSection::videos)
        return new LibraryStateView(context, new QLabel(QStringLiteral("list")));
    return placeholders(section, context, window);
}

// Names the section whose inspector it is; Local Files has none yet.
QWidget* namedInspectors(SidebarSection section, const UiContext&, WindowState&) {
    // Null is an accepted answer from an inspector factory: the column test below expects Local
    // Files to show an empty column.
    if (section == SidebarSection::localFiles) return nullptr;
    return new QLabel(QString::fromStdString(title(section) + " inspector"));
}

// A 4000 × 3000 JPEG of 4,000,000 bytes, larger than the 1000 free bytes that the short-volume row
// sets. Nothing in it says where the photo is stored; that answer comes from the library access.
MediaItem photoOfUnknownPlace(std::string id) {
    PhotoCandidate photo;
    photo.id = std::move(id);
    // Built from `photo.id` because `id` has just been moved from; "P1" gives "P1.JPG".
    photo.filename = photo.id + ".JPG";
    photo.uniformTypeIdentifier = "public.jpeg";
    photo.pixelWidth = 4000;
    photo.pixelHeight = 3000;
    photo.sizeBytes = 4'000'000;
    return MediaItem(photo);
}

// A window on a model over a fake library: the photo run check hears that photos are not on this
// computer (or, without `placesKnown`, nothing about where they are), and the volumes have `freeBytes`.
struct FakeLibraryFirst {
    test::FakePhotoLibrary library; // made before the model that reads it
};
// Base classes are built left to right and destroyed in reverse, so the fake library exists before
// the model harness and outlives it. As a plain member it would come to life after the model that
// reads it.
struct WindowHarness : FakeLibraryFirst, test::ModelHarness {
    // Static because the volume function captures nothing. The value is read when a volume is
    // asked about, so a test may change it after the harness is built, as long as it does so
    // before enqueuing.
    static inline std::int64_t freeBytes = 1'000'000'000'000'000;
    static inline bool placesKnown = true;
    AppSignals bus;

    WindowHarness() : ModelHarness(libraryAccess(), [](AppModel::Options& options) {
        options.volume = [](const std::filesystem::path& folder) {
            return VolumeInfo{folder.filename().string(), folder.filename().string(), freeBytes};
        };
    }) {
        // A job that is added stays waiting, so a test can count the queue or start it itself
        // without work beginning behind its back.
        settings.setStartQueueAutomatically(false);
    }
    // The two switches outlive the harness, so they are put back here. Otherwise a row with 1000
    // free bytes would also make the following rows and tests run short of space.
    ~WindowHarness() {
        freeBytes = 1'000'000'000'000'000;
        placesKnown = true;
    }

    // Takes the fake library's own access and replaces just the question of where photos are.
    PhotoLibraryAccess libraryAccess() {
        auto access = library.access();
        access.locality = [](const std::vector<std::string>& ids, bool) {
            std::map<std::string, bool> away;
            // An absent id means that nothing is known, while false means the photo is known to be
            // elsewhere. The run dialog words the two differently: "1 photo will be downloaded"
            // against "Some photos may be downloaded".
            if (!placesKnown) return away;
            for (const auto& id : ids) away[id] = false;
            return away;
        };
        return access;
    }
    // Holds plain pointers into the harness, taken at the time of the call. The harness must
    // outlive a window made from it, and a test that reopens the model builds its window
    // afterwards.
    UiContext context() {
        return {.mainQueue = &main, .model = model.get(), .settings = &settings, .jobs = &model->jobs(), .bus = &bus};
    }
    // Without `launch`, the section kept in the settings decides, or the overview when none was
    // kept. A second call on the same harness therefore acts like the next opening of the window.
    std::unique_ptr<MainWindow> window(std::optional<SidebarSection> launch = std::nullopt,
                                       MainWindow::ScreenFactory screens = placeholders) {
        return std::make_unique<MainWindow>(context(), std::move(screens), namedInspectors, launch);
    }
};

QString inspectorText(MainWindow& window) {
    auto* column = window.findChild<QStackedWidget*>(QString(), Qt::FindChildrenRecursively);
    // The inspector's stack is recognised by its maximum width of 560, as other stacks may be
    // found in the window. Changing that width in the window means changing it here too.
    for (auto* stack : window.findChildren<QStackedWidget*>())
        if (stack->maximumWidth() == 560) column = stack;
    auto* label = qobject_cast<QLabel*>(column->currentWidget());
    // The cast gives null for a page that is not a label and for an empty stack. Both read as an
    // empty text, which is what a section without an inspector must yield.
    return label ? label->text() : QString();
}

} // namespace

// There is no init or cleanup slot: tests make their own bus, harness and window. What several of
// them share is the queue from mainQueue() and the harness's two static switches, which its
// destructor resets.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    // Sections travel as ints so that a negative number can stand for the absence of a launch
    // section.
    void theWindowStartsOnTheLaunchSectionElseTheOverview_data() {
        QTest::addColumn<int>("launch"); // -1: none
        QTest::addColumn<int>("expected");
        QTest::newRow("none") << -1 << int(SidebarSection::overview);
        QTest::newRow("queue") << int(SidebarSection::queue) << int(SidebarSection::queue);
        QTest::newRow("statistics") << int(SidebarSection::statistics) << int(SidebarSection::statistics);
    }
    void theWindowStartsOnTheLaunchSectionElseTheOverview() {
        QFETCH(int, launch);
        QFETCH(int, expected);
        AppSignals bus;
        Recorder recorder;
        std::optional<SidebarSection> section;
        if (launch >= 0) section = SidebarSection(launch);
        // The context has neither settings nor a model, so no section can be remembered from
        // before and the row without a launch section must land on the overview.
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), section);
        QCOMPARE(int(window.section()), expected);
        // The search is limited to direct children, so the pacer must belong to the window itself.
        // One owned by a widget further down would not satisfy this check.
        QVERIFY2(window.findChild<FramePacer*>(QString(), Qt::FindDirectChildrenOnly), "the window's repaints are not paced");
        // The default size, within what the screen can hold.
        const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
        // boundedTo takes the smaller width and the smaller height separately, so the test also
        // holds on a screen that is smaller than the default size.
        QCOMPARE(window.size(), MainWindow::defaultSize.boundedTo(area));
        window.show();
        // Deliberately too small: the window has to refuse it and keep at least 960 × 560 for its
        // central widget. The check polls because the size settles through layout and window
        // events.
        window.resize(400, 300);
        QTRY_VERIFY_WITH_TIMEOUT(window.centralWidget()->width() >= 960 && window.centralWidget()->height() >= 560, test::workLimitMs);
    }

    // Matching is exact and case-sensitive: "queue" names a section and "Queue" does not. Unknown,
    // empty and absent values give no section, which leaves the choice to the window's usual
    // start.
    void openSectionNamesASectionByItsRawString_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("queue") << QStringList{"-openSection", "queue"} << int(SidebarSection::queue);
        QTest::newRow("keptAsIs") << QStringList{"-openSection", "keptAsIs"} << int(SidebarSection::keptAsIs);
        QTest::newRow("a title is no raw string") << QStringList{"-openSection", "Queue"} << -1;
        QTest::newRow("unknown") << QStringList{"-openSection", "nowhere"} << -1;
        QTest::newRow("empty") << QStringList{"-openSection", ""} << -1;
        QTest::newRow("absent") << QStringList{"-scrollBench", "/tmp/r.json"} << -1;
    }
    void openSectionNamesASectionByItsRawString() {
        QFETCH(QStringList, arguments);
        QFETCH(int, expected);
        std::vector<std::string> options;
        for (const QString& argument : arguments) options.push_back(argument.toStdString());
        const auto section = MainWindow::launchSection(UserDefaults({}, options));
        // No section is compared as -1, so rows with rejected input go through the same check as
        // rows with accepted input.
        QCOMPARE(section ? int(*section) : -1, expected);
    }

    // Settings kept aside as unreadable are said once, when the window first shows.
    void settingsThatCouldNotBeReadAreSaidOnceWhenTheWindowOpens() {
        WindowHarness h;
        std::filesystem::create_directories(h.folder() / "broken");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the next one reads the file.
        std::ofstream(h.folder() / "broken/defaults.json") << "{ not json";
        UserDefaults broken(h.folder() / "broken/defaults.json");
        AppSettings settings(broken);
        UiContext context = h.context();
        // The window gets the settings made from the broken file, while the model keeps the
        // harness's own.
        context.settings = &settings;
        MainWindow window(context, placeholders, namedInspectors, std::nullopt);
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(window.findChildren<QMessageBox*>().size(), 1, test::workLimitMs);
        // The message must give the name under which the file was set aside, with the added
        // suffix, so that a person can find the old settings.
        QVERIFY(window.findChild<QMessageBox*>()->text().contains(QStringLiteral("defaults.json.unreadable")));
        // Hiding and showing sends a second show event. The message belongs to the first one, so
        // the count must stay at one.
        window.hide();
        window.show();
        QCOMPARE(window.findChildren<QMessageBox*>().size(), 1);
    }

    void showSectionSwitchesTheWindow() {
        AppSignals bus;
        Recorder recorder;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), std::nullopt);
        window.show();
        // The switch happens inside the call, so the section and the visible screen are compared
        // without waiting.
        bus.showSection(SidebarSection::failed);
        QCOMPARE(window.section(), SidebarSection::failed);
        QVERIFY(window.screen(SidebarSection::failed)->isVisible());
        // Showing a section is not a request: a screen hears nothing until bus.request() is used.
        QVERIFY(recorder.taken.empty());
    }

    // Choosing a section, by key or by the sidebar, hands the keys to its list: arrows move in it
    // at once. A screen that names its own focus proxy gets that one.
    void theChosenSectionsListTakesTheFocus() {
        AppSignals bus;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus},
                          [](SidebarSection section, const UiContext&, WindowState&) -> QWidget* {
                              auto* screen = new QWidget;
                              auto* column = new QVBoxLayout(screen);
                              // The button comes before the list in creation order and in the
                              // layout, so plain tab order would focus it first. That makes the
                              // test fail if the window merely takes the first widget that accepts
                              // focus.
                              column->addWidget(new QPushButton(QStringLiteral("Toolbar-like button")));
                              auto* list = new QListWidget;
                              // The name is how the focus check below tells one section's list
                              // from another's.
                              list->setObjectName(QString::fromStdString(title(section)));
                              list->addItems({QStringLiteral("a"), QStringLiteral("b")});
                              column->addWidget(list);
                              return screen;
                          },
                          SidebarSection::photos);
        window.show();
        // QApplication::focusWidget() is null while none of the program's windows is active, so
        // the focus checks make sense from here on.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The window already stands on photos, so the round starts elsewhere. Ending on photos
        // covers the return to a screen that was shown before.
        for (auto section : {SidebarSection::videos, SidebarSection::completed, SidebarSection::photos}) {
            bus.showSection(section);
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), test::workLimitMs);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromStdString(title(section)));
        }
    }

    // A restart into a paused queue with a job waiting frames Start as the default: the keys a
    // person presses next reach it, with the focus on it as its frame says; from the list, which
    // takes no Enter without a selection, Enter still goes to the framed Start.
    void aRestartIntoAPausedQueueStartsOnEnterOrSpace_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("fromList");
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both have a row.
        // Space presses a button just when that button has the focus, which is why the row from
        // the list uses Return.
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << false;
        QTest::newRow("Return in the list") << int(Qt::Key_Return) << true;
    }
    void aRestartIntoAPausedQueueStartsOnEnterOrSpace() {
        QFETCH(int, key);
        QFETCH(bool, fromList);
        // As at the program's start, the queue file is read on a worker: its jobs come after the window.
        test::ModelHarness h({}, [](AppModel::Options& options) { options.queue.loadOnWorker = true; });
        // The reopened queue must come up paused with its job waiting. With automatic starting on,
        // there would be nothing left for the key to start.
        h.settings.setStartQueueAutomatically(false);
        EncodeJob job;
        job.id = makeUuid();
        // No such file is created. The test ends as soon as the queue turns active, so the job's
        // source does not have to be readable.
        job.source = MediaSource::file((h.folder() / "missing.mov").string());
        job.snapshot.filename = "missing.mov";
        QCOMPARE(h.model->queue().enqueue({job}), 1);
        // Writes the queue file before the model is reopened. The restart knows the job from that
        // file alone, so an unfinished write could leave it with an empty queue.
        h.model->queue().flush();
        h.reopenInPlace();

        AppSignals bus;
        // Taken after the reopening, because the model and its jobs may be new objects by then.
        const UiContext context{.mainQueue = &h.main, .model = h.model.get(), .settings = &h.settings,
                                .jobs = &h.model->jobs(), .bus = &bus};
        // Uses the real screens, as the Start button and the job table looked up below are parts
        // of the queue's screen.
        MainWindow window(context, makeSectionScreen, namedInspectors, SidebarSection::queue);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPushButton* start = window.findChild<QueueHeader*>()->startButton();
        // The queue file is read on a worker, so the window can be up before the job is known.
        // Start becomes enabled and the default once the job arrives.
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled() && start->isDefault(), test::workLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), start, 5000); // within the turns that enabled it
        if (fromList) {
            window.findChild<JobTableView*>()->setFocus();
            // The refresh works out the button's state again while the focus is in the list. Start
            // has to stay the default then, or Return from the list would reach nothing.
            window.findChild<QueueHeader*>()->refresh(); // as the next change of the queue does
            QVERIFY(start->isDefault());
        }
        // Rules out a queue that was already running, which would let the final check pass without
        // the key.
        QVERIFY(!h.model->queue().isActive());
        // The key goes to the native window handle, so Qt routes it to the focused widget as it
        // does for a real key press. Sent straight to the button, it would prove nothing about
        // focus or the default button.
        QTest::keyClick(window.windowHandle(), Qt::Key(key));
        QVERIFY(h.model->queue().isActive());
    }

    void aRequestShowsItsSectionAndReachesTheScreenOnce() {
        AppSignals bus;
        Recorder recorder;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), std::nullopt);
        window.show();
        // The window stands on the overview, so this one call has to switch the section and then
        // hand the request to the screen that comes up. The delivery arrives through the event
        // loop, hence the polling below.
        bus.request(SidebarSection::localFiles, SectionRequest::addFiles);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.taken.size(), size_t(1), test::workLimitMs);
        QCOMPARE(recorder.taken[0], std::make_pair(SidebarSection::localFiles, SectionRequest::addFiles));
        QCOMPARE(window.section(), SidebarSection::localFiles);
        // Taken once: showing the screen again asks nothing more.
        bus.showSection(SidebarSection::overview);
        bus.showSection(SidebarSection::localFiles);
        // A repeated delivery would also come through the event loop. Comparing at once would miss
        // it, so the loop runs for 50 ms first.
        QTest::qWait(50);
        QCOMPARE(recorder.taken.size(), size_t(1));
    }

    // The follow-up reaches the screen however long it takes until the screen is on screen: no timer
    // decides whether it is still listening.
    void aRequestWaitsUntilTheScreenIsShown() {
        AppSignals bus;
        Recorder recorder;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), std::nullopt);
        // The window has not been shown yet. The request must be held, neither dropped nor given
        // to a screen that nobody can see.
        bus.request(SidebarSection::completed, SectionRequest::confirmClearCompleted);
        // Shows that waiting alone delivers nothing: after 300 ms the recorder must still be
        // empty, and showing the window is what releases the request.
        QTest::qWait(300);
        QVERIFY(recorder.taken.empty());
        window.show();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.taken.size(), size_t(1), test::workLimitMs);
        QCOMPARE(recorder.taken[0].second, SectionRequest::confirmClearCompleted);
    }

    void aRequestToTheScreenOnShowIsTakenAtOnce() {
        AppSignals bus;
        Recorder recorder;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), SidebarSection::localFiles);
        window.show();
        // Lets the events of the first showing run out, so that the request meets a screen that is
        // already visible, the opposite case to the test above.
        QTest::qWait(20);
        bus.request(SidebarSection::localFiles, SectionRequest::addFiles);
        // The first delivery is awaited before asking again, so the two equal requests are not
        // pending together and must arrive as two entries.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.taken.size(), size_t(1), test::workLimitMs);
        // A second choice of the menu item is a second request.
        bus.request(SidebarSection::localFiles, SectionRequest::addFiles);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.taken.size(), size_t(2), test::workLimitMs);
    }

    void theSectionAndTheInspectorSwitchAreKeptPerWindow() {
        WindowHarness h;
        {
            // The inner scope destroys this window before the next one is built, so what the
            // second window knows comes from the harness and not from a living window.
            auto window = h.window();
            QCOMPARE(window->section(), SidebarSection::overview);
            QVERIFY(window->state().isInspectorShown());
            window->setSection(SidebarSection::queue);
            // Set after moving to the queue on purpose. On the overview, where the window starts,
            // the switch would be ignored and nothing would be kept.
            window->setInspectorShown(false);
        }
        {
            auto window = h.window();
            QCOMPARE(window->section(), SidebarSection::queue);
            QVERIFY(!window->state().isInspectorShown());
            // The kept switch and the visible column are checked separately, as a restored switch
            // still has to be applied to the new window.
            QVERIFY(!window->isInspectorColumnShown());
        }
        QCOMPARE(h.window(SidebarSection::failed)->section(), SidebarSection::failed); // the launch argument wins
    }

    // At the start the library kind wins over the section. Live photos belong to Photos, so videos
    // on a live photo library also moves there, while a section outside the two stays as asked.
    void theStartingSectionFollowsTheLibraryKind_data() {
        QTest::addColumn<int>("launch");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("expected");
        QTest::newRow("photos on a video library") << int(SidebarSection::photos) << int(MediaKind::video)
                                                   << int(SidebarSection::videos);
        QTest::newRow("videos on photos") << int(SidebarSection::videos) << int(MediaKind::photo)
                                          << int(SidebarSection::photos);
        QTest::newRow("videos on live photos") << int(SidebarSection::videos) << int(MediaKind::livePhoto)
                                               << int(SidebarSection::photos);
        QTest::newRow("photos on photos") << int(SidebarSection::photos) << int(MediaKind::photo)
                                          << int(SidebarSection::photos);
        QTest::newRow("queue whatever the kind") << int(SidebarSection::queue) << int(MediaKind::photo)
                                                 << int(SidebarSection::queue);
    }
    void theStartingSectionFollowsTheLibraryKind() {
        QFETCH(int, launch);
        QFETCH(int, kind);
        QFETCH(int, expected);
        WindowHarness h;
        // Set before the window is built, because the section is brought in line with the kind
        // during construction.
        h.settings.setLibraryKind(MediaKind(kind));
        auto window = h.window(SidebarSection(launch));
        QCOMPARE(int(window->section()), expected);
        // The viewer has to be told the section that was settled on and not the one asked for:
        // with photos on a video library, it must hold the title of the videos section.
        QCOMPARE(window->state().viewer().sectionTitle(), QString::fromStdString(title(SidebarSection(expected))));
        QCOMPARE(int(h.settings.libraryKind()), kind); // aligning the section changes no kind
    }

    // Once the window is open the direction turns round: the chosen section sets the kind. Photos
    // covers photos and live photos, so a live photo library stays as it is and keeps its
    // selection. A change of kind empties the selection, since the list then shows other items.
    void choosingPhotosOrVideosBringsTheLibraryKindAlong_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("expectedKind");
        QTest::addColumn<bool>("emptied");
        QTest::newRow("photos on videos") << int(MediaKind::video) << int(SidebarSection::photos)
                                          << int(MediaKind::photo) << true;
        QTest::newRow("videos on photos") << int(MediaKind::photo) << int(SidebarSection::videos)
                                          << int(MediaKind::video) << true;
        QTest::newRow("photos on live photos") << int(MediaKind::livePhoto) << int(SidebarSection::photos)
                                               << int(MediaKind::livePhoto) << false;
        QTest::newRow("local files") << int(MediaKind::photo) << int(SidebarSection::localFiles)
                                     << int(MediaKind::photo) << false;
    }
    void choosingPhotosOrVideosBringsTheLibraryKindAlong() {
        QFETCH(int, kind);
        QFETCH(int, section);
        QFETCH(int, expectedKind);
        QFETCH(bool, emptied);
        WindowHarness h;
        h.settings.setLibraryKind(MediaKind(kind));
        // Starting on the overview makes setSection a real change and keeps the alignment at the
        // start out of the result.
        auto window = h.window(SidebarSection::overview);
        const auto picked = SidebarSection(section);
        // Filled in before the section is opened, so the last check can tell whether opening it
        // emptied the selection.
        window->state().setSelection(picked, {"photos:A", "photos:B"});
        window->setSection(picked);
        QCOMPARE(int(h.settings.libraryKind()), expectedKind);
        QCOMPARE(window->state().selection(picked).empty(), emptied);
    }

    void theInspectorColumnShowsOnlyWhereASectionHasOne() {
        WindowHarness h;
        auto window = h.window(SidebarSection::overview);
        window->show();
        QVERIFY(!window->isInspectorColumnShown());
        QVERIFY(!window->inspectorAction()->isVisible());
        window->setInspectorShown(false); // dropped: the overview never changes the switch
        QVERIFY(window->state().isInspectorShown());

        window->setSection(SidebarSection::photos);
        QVERIFY(window->isInspectorColumnShown());
        QCOMPARE(inspectorText(*window), QStringLiteral("Photos inspector"));
        QCOMPARE(window->inspectorAction()->toolTip(), QStringLiteral("Hide the inspector"));
        window->setSection(SidebarSection::localFiles);
        QVERIFY(window->isInspectorColumnShown());
        QCOMPARE(inspectorText(*window), QString()); // nothing built for it: an empty column

        // Goes through the action, as a click in the window does. The column, the kept switch and
        // the tooltip must follow together.
        window->inspectorAction()->trigger();
        QVERIFY(!window->isInspectorColumnShown());
        QCOMPARE(window->inspectorAction()->toolTip(), QStringLiteral("Show the inspector"));
        // The column was hidden on Local Files. The choice has to survive the way through the
        // statistics and still hold on the queue.
        window->setSection(SidebarSection::statistics);
        window->setSection(SidebarSection::queue);
        QVERIFY(!window->isInspectorColumnShown());
    }

    void theCurrentScreenFillsTheToolbarAndTheTitle() {
        WindowHarness h;
        auto window = h.window(SidebarSection::videos);
        auto& state = window->state();
        // The test owns these actions and the window state merely refers to them. They are
        // declared after the window, so they are destroyed before it.
        QAction zoom(QStringLiteral("Zoom In")), filter(QStringLiteral("Filter"));
        state.setToolbarItems(SidebarSection::videos, {&zoom, &filter});
        state.setTitle(SidebarSection::videos, QStringLiteral("Slo-mo"), QStringLiteral("12 videos"));
        // Stored while videos is on show, so it must not touch the current window title. It
        // appears once the queue is opened.
        state.setTitle(SidebarSection::queue, QStringLiteral("Queue"));
        auto toolbarHolds = [&](QAction* action) { return window->findChild<QToolBar*>()->actions().contains(action); };
        QVERIFY(toolbarHolds(&zoom) && toolbarHolds(&filter));
        // The title is made of the section's title, its subtitle and the program's name. Without a
        // subtitle the dot goes too, and the overview, which has been given no title, leaves just
        // the program's name.
        QCOMPARE(window->windowTitle(), QStringLiteral("Slo-mo · 12 videos — Pressbloom"));

        window->setSection(SidebarSection::queue);
        QVERIFY(!toolbarHolds(&zoom) && !toolbarHolds(&filter));
        QCOMPARE(window->windowTitle(), QStringLiteral("Queue — Pressbloom"));
        window->setSection(SidebarSection::overview);
        QCOMPARE(window->windowTitle(), QStringLiteral("Pressbloom"));
        {
            // The action dies at the end of this scope while the overview, the section on show,
            // still lists it. Later section changes must cope with an entry whose action is gone.
            QAction gone(QStringLiteral("Gone"));
            state.setToolbarItems(SidebarSection::overview, {&gone});
        }
        window->setSection(SidebarSection::videos); // the deleted item is not touched again
        QVERIFY(toolbarHolds(&zoom));
        // Returning applies the overview's items again, the list that named the destroyed action,
        // and must still take the videos items out.
        window->setSection(SidebarSection::overview);
        QVERIFY(!toolbarHolds(&zoom));
    }

    void theSidebarButtonHidesAndShowsTheSidebar() {
        WindowHarness h;
        auto window = h.window();
        window->show();
        // The tooltip tells what the next click does, so it says "Hide" while the sidebar is
        // shown.
        QCOMPARE(window->sidebarAction()->toolTip(), QStringLiteral("Hide the sidebar"));
        window->sidebarAction()->trigger();
        QVERIFY(!window->isSidebarShown());
        QCOMPARE(window->sidebarAction()->toolTip(), QStringLiteral("Show the sidebar"));
        window->sidebarAction()->trigger();
        QVERIFY(window->isSidebarShown());
    }

    // The desktop switches to dark while the window is open: what tints itself takes the new palette's
    // text colour, so nothing stays dark on dark.
    void aPaletteSwitchUnderTheShownWindowRecoloursHeadlineAndIcons() {
        WindowHarness h;
        // A second harness supplies a queue whose processor the test controls. One completed job
        // is needed for the headline to show a saving at all.
        test::QueueHarness jobs;
        jobs.enqueue("clip.mov");
        jobs.queue->start();
        // The processor holds the job until it is released, so the test first waits until the
        // queue has taken the job up.
        QTRY_VERIFY_WITH_TIMEOUT(jobs.queue->currentJobID().has_value(), test::workLimitMs);
        jobs.processor.release();
        QTRY_COMPARE_WITH_TIMEOUT(jobs.queue->count(JobStatus::completed), 1, test::workLimitMs);
        UiContext context = h.context();
        // The window reads its jobs from the controlled queue while its model stays that of the
        // main harness.
        context.jobs = jobs.jobs.get();
        MainWindow window(context, placeholders, namedInspectors, SidebarSection::queue);
        window.resize(MainWindow::defaultSize);
        // Light is applied before showing, so that the first round of the loop is a real switch
        // under an open window and the second one switches back.
        test::applyScheme(test::Scheme::light);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolButton* headline = nullptr;
        for (auto* button : window.findChildren<QToolButton*>())
            if (button->text().endsWith(" saved") && button->isVisible()) headline = button;
        QVERIFY(headline);

        for (auto scheme : {test::Scheme::dark, test::Scheme::light}) {
            test::applyScheme(scheme);
            const QColor text = window.palette().color(QPalette::WindowText);
            // The headline's strokes, right of its picture.
            const QImage picture = test::renderWidget(*headline);
            // Cuts off the left 56 pixels with the picture, so that just the lettering is
            // measured: an image 200 wide leaves a strip of 144.
            const QColor ink = test::inkOf(picture.copy(QRect(56, 0, picture.width() - 56, picture.height())));
            // Lightness runs from 0 to 255. Smoothed edges shift the measured ink a little, which
            // the 60 allows for, while lettering left at 30 under a text colour of 230 is 200 away
            // and fails.
            QVERIFY2(qAbs(ink.lightness() - text.lightness()) < 60,
                     qPrintable(QString("headline %1, text %2").arg(ink.name(), text.name())));
            // These icons are drawn in a tint of their own, so they are held to the same limit as
            // the headline in both schemes.
            for (QAction* action : {window.sidebarAction(), window.backAction(), window.inspectorAction()}) {
                const QColor tint = test::dominantColor(action->icon().pixmap(16, 16).toImage());
                QVERIFY2(qAbs(tint.lightness() - text.lightness()) < 60,
                         qPrintable(QString("%1: %2, text %3").arg(action->text(), tint.name(), text.name())));
            }
        }
        // Pauses the queue before the window and both harnesses are taken down.
        jobs.queue->pause();
    }

    void anAlbumEmptiesTheMediaSelectionsAndShowsPhotos() {
        WindowHarness h;
        auto window = h.window(SidebarSection::videos);
        window->state().setSelection(SidebarSection::videos, {"photos:V1"});
        window->state().setSelection(SidebarSection::photos, {"photos:P1"});
        // The window stands on videos with items selected in both sections. Choosing an album has
        // to move it to photos and drop both selections, since they were made in other lists.
        h.model->albums().selectAlbum(PhotoAlbum{"trips", "Trips", PhotoAlbum::Kind::album, {}});
        QCOMPARE(window->section(), SidebarSection::photos);
        QVERIFY(window->state().selection(SidebarSection::videos).empty());
        QVERIFY(window->state().selection(SidebarSection::photos).empty());
        QCOMPARE(h.settings.libraryKind(), MediaKind::photo);

        // "Show in Library" selects inside the album, then leaves it: the wider list keeps the selection.
        window->state().setSelection(SidebarSection::photos, {"photos:P1"});
        // Photos is already on show, so the section does not change, yet the album must still be
        // left. Unlike choosing an album, this keeps the selection.
        h.bus.showSection(SidebarSection::photos); // from outside: without the album
        QTRY_VERIFY_WITH_TIMEOUT(!h.model->albums().selectedAlbum(), test::workLimitMs);
        QCOMPARE(window->section(), SidebarSection::photos);
        QCOMPARE(window->state().selection(SidebarSection::photos), WindowState::Selection{"photos:P1"});
    }

    void eachSectionTellsTheViewerWhatItAllows_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("canOpen");
        QTest::addColumn<bool>("deletes");
        // Deleting from the library is allowed in the photos and videos sections alone. The
        // overview and the statistics allow no opening, and the remaining sections open items
        // without deleting.
        const std::tuple<SidebarSection, bool, bool> rows[] = {
            {SidebarSection::overview, false, false},  {SidebarSection::photos, true, true},
            {SidebarSection::videos, true, true},      {SidebarSection::localFiles, true, false},
            {SidebarSection::queue, true, false},      {SidebarSection::completed, true, false},
            {SidebarSection::keptAsIs, true, false},   {SidebarSection::failed, true, false},
            {SidebarSection::statistics, false, false}};
        // newRow copies its tag, so the character pointer does not have to outlive this statement.
        for (auto [section, canOpen, deletes] : rows)
            QTest::newRow(rawValue(section).c_str()) << int(section) << canOpen << deletes;
    }
    void eachSectionTellsTheViewerWhatItAllows() {
        QFETCH(int, section);
        QFETCH(bool, canOpen);
        QFETCH(bool, deletes);
        // The facts depend on the section alone, so no window or model is needed to ask for them.
        const auto facts = ViewerModel::factsOf(SidebarSection(section));
        QCOMPARE(facts.title, QString::fromStdString(title(SidebarSection(section))));
        QCOMPARE(facts.canOpen, canOpen);
        QCOMPARE(facts.allowsLibraryDeletion, deletes);
    }

    void theViewerCoversTheScreenUntilTheListOrTheSectionChanges() {
        WindowHarness h;
        // Matches the launch section. With a video library the window would open on videos, and
        // the checks on the photos screen would miss.
        h.settings.setLibraryKind(MediaKind::photo);
        auto window = h.window(SidebarSection::photos);
        window->show();
        QTest::qWait(20); // subscribing to the lists' searches closes nothing
        ViewerModel& viewer = window->state().viewer();
        QVERIFY(!window->backAction()->isEnabled());
        QCOMPARE(window->backAction()->toolTip(), QStringLiteral("Back: open a photo or video first"));

        auto open = [&](const char* id) { viewer.showPreview(MediaSource::photos(id)); };
        open("A");
        QVERIFY(viewer.isOpen());
        // The viewer takes the screen's place: the list is hidden while an item is open and comes
        // back when it closes.
        QVERIFY(!window->screen(SidebarSection::photos)->isVisible());
        QVERIFY(window->backAction()->isEnabled());
        QCOMPARE(window->backAction()->text(), QStringLiteral("Back to Photos"));
        // Kept for the identity check below: opening a second item must reuse this controller
        // rather than build another.
        ViewerController* controller = viewer.controller();
        QVERIFY(controller->stage()->isVisible());
        open("B");
        QCOMPARE(viewer.controller(), controller); // the same viewer shows the second item
        QCOMPARE(controller->current(), MediaSource::photos("B"));

        // Changes that must close the viewer at once. The search belongs to a list that is not on
        // show and counts all the same. The section change comes last, because the checks after
        // the loop read the Completed section it leaves behind.
        const std::pair<const char*, std::function<void()>> closers[] = {
            {"photo filter", [&] { h.settings.setPhotoShow(PhotoShowFilter::all); }},
            {"year", [&] { h.settings.setPhotoYear(2021); }},
            {"resolution filter", [&] { h.settings.setResolutionFilter(ResolutionFilter::fullHD); }},
            {"video type", [&] { h.model->videoList().setVideoType(VideoTypeFilter::slomo); }},
            {"search of another list", [&] { window->state().listOf(SidebarSection::localFiles)->setSearch("clip"); }},
            {"Esc", [&] { QTest::keyClick(window.get(), Qt::Key_Escape); }},
            {"section", [&] { window->setSection(SidebarSection::completed); }},
        };
        for (const auto& [name, close] : closers) {
            // Opened again for each entry, as the previous one closed it. The check that it is
            // open keeps an entry from passing on a viewer that was closed already.
            open("C");
            QVERIFY2(viewer.isOpen(), name);
            close();
            QVERIFY2(!viewer.isOpen(), name);
            QVERIFY2(!window->backAction()->isEnabled(), name);
        }
        QVERIFY(window->screen(SidebarSection::completed)->isVisible());
        QCOMPARE(window->backAction()->text(), QStringLiteral("Back to Completed"));
    }

    void goingBackLeavesAZoomFirstThenClosesAndRevealsTheItem() {
        // A viewer whose stage is zoomed in once.
        struct ZoomedViewer : ViewerController {
            QLabel stageLabel;
            MediaSource shown;
            int zooms = 1;
            QWidget* stage() override { return &stageLabel; }
            MediaSource current() const override { return shown; }
            void show(const MediaSource& source, const std::optional<MediaItem>&) override { shown = source; }
            void showResult(const EncodeJob& job) override { shown = job.source; }
            // Returns true while the step back is used up by the zoom. With `zooms` at 1 the first
            // call compares 1 > 0 and gives true, leaving 0; the second compares 0 > 0 and gives
            // false, so the viewer closes.
            bool leaveZoom() override { return zooms-- > 0; }
        };
        WindowHarness h;
        auto window = h.window(SidebarSection::completed);
        window->show();
        ViewerModel& viewer = window->state().viewer();
        // Set before anything is opened, so that the first opening already builds the zoomed
        // viewer.
        viewer.setControllerFactory([](AppModel&) { return std::make_unique<ZoomedViewer>(); });
        std::vector<std::string> revealed;
        // Plays the part of a list: it claims to hold any item at row 0 and writes down the keys
        // it is asked to reveal. The result is held in a variable to the end of the test.
        auto attachment = h.model->previewNavigator().attach(
            {.index = [](const std::string&) { return std::optional(0); },
             .reveal = [&](const std::string& key) { revealed.push_back(key); }});

        EncodeJob job;
        job.source = MediaSource::file("/videos/clip.mov");
        viewer.openResult(job);
        QVERIFY(viewer.isOpen());
        QCOMPARE(window->backAction()->text(), QStringLiteral("Back to Completed"));
        // The first step back is spent on the zoom and the second one closes the viewer.
        window->backAction()->trigger();
        QVERIFY(viewer.isOpen()); // the zoom went first
        window->backAction()->trigger();
        QVERIFY(!viewer.isOpen());
        // The key is the kind of source, a colon and the path. The reveal comes after the closing
        // through the event loop, so it is polled for.
        QTRY_COMPARE_WITH_TIMEOUT(revealed, std::vector<std::string>{"file:/videos/clip.mov"}, test::workLimitMs);

        viewer.showPreview(MediaSource::file("/videos/other.mov"));
        window->setSection(SidebarSection::failed); // closing without revealing
        // Gives a reveal that was wrongly queued the time to arrive; the count must stay at the
        // one from going back.
        QTest::qWait(20);
        QCOMPARE(revealed.size(), size_t(1));
    }

    void theInspectionWaitsForTheListToLoad() {
        WindowHarness h;
        auto window = h.window();
        MediaListModel& list = *window->state().listOf(SidebarSection::localFiles);
        // The ids are selected but the list has no items yet, so the answer is still loading
        // rather than empty.
        auto loading = MediaSelectionInspection::of(list, {"file:/b.mov", "file:/a.mov"}, false);
        QVERIFY(loading.isLoading);
        // An empty selection has nothing to wait for, so it is not loading even before the list
        // is.
        QVERIFY(!MediaSelectionInspection::of(list, {}, false).isLoading);

        LocalFile a, b, c;
        a.path = "/a.mov", b.path = "/b.mov", c.path = "/c.mov";
        list.setSort(MediaSort{MediaSortKey::name, true});
        list.setContext(h.model->rowContext());
        // Handed over as c, b, a and asked for as c, a, gone. Sorted by name the list is a, b, c,
        // so the answer a, c can come neither from the order of the items nor from that of the
        // ids.
        list.setItems(std::vector<MediaItem>{MediaItem(c), MediaItem(b), MediaItem(a)});
        QTRY_VERIFY_WITH_TIMEOUT(list.isLoaded(), test::workLimitMs);
        auto shown = MediaSelectionInspection::of(list, {"file:/c.mov", "file:/a.mov", "file:/gone.mov"}, false);
        QVERIFY(!shown.isLoading);
        QCOMPARE(shown.items.size(), size_t(2)); // in list order, without ids the list does not hold
        QCOMPARE(shown.items[0].source, MediaSource::file("/a.mov"));
        QCOMPARE(shown.items[1].source, MediaSource::file("/c.mov"));
    }

    void aPendingPhotoRunAsksAndOnlyTheAnswerQueues_data() {
        QTest::addColumn<bool>("roomy");
        QTest::addColumn<bool>("placeKnown");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("title");
        const QStringList ask{"Download and Add to Queue", "Cancel"};
        const QString away = "1 photo will be downloaded from iCloud";
        QTest::newRow("download, confirmed") << true << true << ask << "Download and Add to Queue" << 1 << away;
        QTest::newRow("download, cancelled") << true << true << ask << "Cancel" << 0 << away;
        // The library cannot tell where the photo is: it may be downloaded, and the dialog says so.
        QTest::newRow("place unknown, confirmed") << true << false << ask << "Download and Add to Queue" << 1
                                                  << "Some photos may be downloaded from iCloud";
        // With 1000 bytes free a photo of 4,000,000 bytes cannot fit. There is nothing to agree
        // to, so the dialog has a single button and nothing is queued.
        QTest::newRow("a short volume offers only OK") << false << true << QStringList{"OK"} << "OK" << 0
                                                       << "Not enough free space";
    }
    void aPendingPhotoRunAsksAndOnlyTheAnswerQueues() {
        QFETCH(bool, roomy);
        QFETCH(bool, placeKnown);
        QFETCH(QStringList, buttons);
        QFETCH(QString, press);
        QFETCH(int, queued);
        QFETCH(QString, title);
        WindowHarness h;
        // Both switches are read when the run is checked, so they are set before enqueuing. The
        // harness's destructor puts them back for the next row.
        if (!roomy) WindowHarness::freeBytes = 1000;
        WindowHarness::placesKnown = placeKnown;
        auto window = h.window(SidebarSection::photos);
        window->show();
        // This does not fill the queue yet. The run stays pending behind the dialog until a button
        // is pressed.
        h.model->enqueuer().enqueue({photoOfUnknownPlace("P1")});
        QTRY_VERIFY_WITH_TIMEOUT(window->photoRunDialog(), test::workLimitMs);
        QMessageBox* dialog = window->photoRunDialog();
        QStringList shown;
        QAbstractButton* pressed = nullptr;
        for (auto* button : dialog->buttons()) {
            shown << button->text();
            if (button->text() == press) pressed = button;
        }
        // QMessageBox orders its buttons by the platform's habit, so both lists are sorted and
        // just their contents are compared.
        shown.sort();
        buttons.sort();
        QCOMPARE(shown, buttons);
        QCOMPARE(dialog->text(), title);
        QCOMPARE(dialog->windowTitle(), title);
        // The default button must carry the reject role, in the row with the single OK too, so
        // that pressing Return without reading downloads nothing.
        QVERIFY2(dialog->defaultButton() && dialog->buttonRole(dialog->defaultButton()) == QMessageBox::RejectRole,
                 "Return takes the safe choice");
        // Not null here: the row's button is among the expected ones, and the comparison of the
        // lists would have ended the test if it were missing.
        pressed->click();
        // Either answer clears the pending run. The queue is counted after that, so a job added by
        // the answer is included.
        QTRY_VERIFY_WITH_TIMEOUT(!h.model->photoRunChecker().pending(), test::workLimitMs);
        QCOMPARE(int(h.model->queue().jobs().size()), queued);
        QVERIFY(!window->photoRunDialog());
    }

    void aRunReplacedWhileItsDialogIsOpenIsNotAnsweredByIt() {
        WindowHarness h;
        auto window = h.window(SidebarSection::photos);
        window->show();
        h.model->enqueuer().enqueue({photoOfUnknownPlace("P1")});
        QTRY_VERIFY_WITH_TIMEOUT(window->photoRunDialog(), test::workLimitMs);
        // A QPointer turns null when the dialog is deleted, which lets the test see it go. A plain
        // pointer would be left dangling.
        QPointer<QMessageBox> first = window->photoRunDialog();
        // The id tells the two runs apart, since a pending run as such exists both before and
        // after the replacement.
        const auto firstID = h.model->photoRunChecker().pending()->id;
        h.model->enqueuer().enqueue({photoOfUnknownPlace("P2")});
        QTRY_VERIFY_WITH_TIMEOUT(h.model->photoRunChecker().pending() && h.model->photoRunChecker().pending()->id != firstID, test::workLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(window->photoRunDialog() && window->photoRunDialog() != first, test::workLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!first, test::workLimitMs); // the old dialog went without answering for the new run
        // If closing the old dialog counted as a cancel, the new run would be gone by now. It must
        // still be waiting, with P2 as its item.
        QVERIFY(h.model->photoRunChecker().pending());
        QCOMPARE(h.model->photoRunChecker().pending()->items.at(0).source, MediaSource::photos("P2"));
    }

    // A window that opens on a section without the library's lists still reads the saved scan: the
    // sidebar's counts, media types and albums come from it.
    void aWindowOpenedOnTheQueueReadsTheSavedScan() {
        WindowHarness h;
        h.library.state->videos = {test::videoCandidate("V1"), test::videoCandidate("V2")};
        h.model->setAuthorization(AppModel::AuthorizationStatus::authorized);
        h.model->scan().startAudit(ScanMode::shown);
        QTRY_VERIFY_WITH_TIMEOUT(h.model->scan().hasLibrary() && !h.model->scan().isScanning(), test::workLimitMs);
        bool saved = false;
        h.model->scan().saveScan([&] { saved = true; });
        // Waits for the save to finish before the model is reopened. The callback also writes to a
        // local variable, so it has to run while that variable exists.
        QTRY_VERIFY_WITH_TIMEOUT(saved, test::workLimitMs);

        h.reopenInPlace(); // the next launch
        h.model->setAuthorization(AppModel::AuthorizationStatus::authorized);
        // The reopened model starts without a library, so the one that appears below was read
        // because the window opened, and no new scan was started by the test.
        QVERIFY(!h.model->scan().hasLibrary());
        auto window = h.window(SidebarSection::queue);
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(h.model->scan().hasLibrary(), test::workLimitMs);
        QCOMPARE(h.model->videoList().candidates().size(), std::size_t(2));
    }

    void rendersTheWholeWindowInLightAndDark() {
        WindowHarness h;
        h.library.state->videos = {test::videoCandidate("V1"), test::videoCandidate("V2")};
        h.model->setAuthorization(AppModel::AuthorizationStatus::authorized);
        // Keeps the window on the videos section; with a photo library it would open on photos.
        h.settings.setLibraryKind(MediaKind::video);
        auto window = h.window(SidebarSection::videos, stateScreens);
        window->resize(MainWindow::defaultSize);
        // The library holds two videos but no scan has run, so this picture shows the state view
        // before its list.
        test::saveScreenshots(*window, "main-window-scan-prompt");
        // Puts the viewer over the same window for the second set of pictures.
        window->state().viewer().showPreview(MediaSource::photos("V1"));
        test::saveScreenshots(*window, "main-window-viewer-open");
    }

    // The sidebar and the toolbar at a 1.25× font in a 1280×800 window: no title cut, nothing overlapping.
    void theWindowHoldsAtALargeFont() {
        WindowHarness h;
        const QStringList faults = test::checkAtLargeFont(
            [&]() -> QWidget* { return h.window(SidebarSection::overview).release(); }, "main-window");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(" ")));
    }

    void rendersInLightAndDark() {
        AppSignals bus;
        // A bare context without model or settings: the window has to come up and render on these
        // alone.
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, placeholders, SidebarSection::queue);
        window.resize(MainWindow::defaultSize);
        const auto paths = test::saveScreenshots(window, "shell-main-window");
        // An image that cannot be loaded has width 0, so this also fails when a picture was not
        // written. The 960 is the least width of the central widget checked in the first test.
        for (const QString& path : paths) QVERIFY(QImage(path).width() >= 960);
    }
};

// The include below brings in the meta-object code for the test class. It is needed because a
// class with Q_OBJECT is defined in this .cpp; without it the program would not link.
SHRINKWELL_QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
