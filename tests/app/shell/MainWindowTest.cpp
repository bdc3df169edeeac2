/*
 * Tests how the main window picks its first section, switches sections and hands requests to their
 * screens. Each test builds a window on its own signal bus; signals sent on that bus drive the
 * window, and most tests give it a recording factory whose screens note the requests they take.
 * Delivery can depend on the screen being shown, so the tests poll for what must happen and wait a
 * fixed time for what must not. The main queue is the one object the tests share.
 */
#include "app/AppSignals.h"
#include "app/QtMainQueue.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SectionPlaceholder.h"
#include "platform/defaults/UserDefaults.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include <QLabel>
#include <QStackedWidget>

using namespace shrinkwell;

namespace {

// A screen that records the requests it takes; building it can be made slow.
struct Recorder {
    // Requests in the order they were taken, each with the section whose screen took it, so a
    // repeated or misdirected one shows up.
    std::vector<std::pair<SidebarSection, SectionRequest>> taken;

    MainWindow::ScreenFactory factory() {
        // The factory and its screens hold a pointer to this recorder, so it must outlive the
        // window. Each test declares the recorder first, which destroys the window before it.
        return [this](SidebarSection section, const UiContext& context, WindowState&) -> QWidget* {
            auto* screen = new QLabel(QString::fromStdString(title(section)));
            receiveSectionRequests(*screen, section, *context.bus,
                                   [this, section](SectionRequest request) { taken.emplace_back(section, request); });
            return screen;
        };
    }
};

QtMainQueue& mainQueue() {
    // Created on the first call, not at program start, because it needs qApp to exist by then.
    static QtMainQueue queue(qApp);
    return queue;
}

// Adapts makeSectionPlaceholder to the factory's signature; the window state is not needed.
QWidget* placeholders(SidebarSection section, const UiContext& context, WindowState&) {
    return makeSectionPlaceholder(section, context);
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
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
        // A launch value of -1 leaves the section empty, which is the case that must fall back to
        // the overview.
        if (launch >= 0) section = SidebarSection(launch);
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), section);
        QCOMPARE(int(window.section()), expected);
        QCOMPARE(window.size(), QSize(1320, 800));
        window.show();
        // Asks for less than the window may shrink to. The central area must still end up at 960
        // by 560 or more, and the check polls because the size can settle after the call.
        window.resize(400, 300);
        QTRY_VERIFY(window.centralWidget()->width() >= 960 && window.centralWidget()->height() >= 560);
    }

    void openSectionNamesASectionByItsRawString_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("queue") << QStringList{"-openSection", "queue"} << int(SidebarSection::queue);
        QTest::newRow("keptAsIs") << QStringList{"-openSection", "keptAsIs"} << int(SidebarSection::keptAsIs);
        // Differs from the first row only in its capital letter, so matching has to be exact.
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
        // The section is read from the options alone, with no window built. Unknown, empty and
        // absent values must all give no section, which the comparison below maps to -1.
        const auto section = MainWindow::launchSection(UserDefaults({}, options));
        QCOMPARE(section ? int(*section) : -1, expected);
    }

    void showSectionSwitchesTheWindow() {
        AppSignals bus;
        Recorder recorder;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), std::nullopt);
        window.show();
        // The section is compared right after this call with no event loop turn in between, so the
        // switch has to happen synchronously.
        bus.showSection(SidebarSection::failed);
        QCOMPARE(window.section(), SidebarSection::failed);
        QVERIFY(window.screen(SidebarSection::failed)->isVisible());
        // Merely showing a section must not reach its screen as a request.
        QVERIFY(recorder.taken.empty());
    }

    void aRequestShowsItsSectionAndReachesTheScreenOnce() {
        AppSignals bus;
        Recorder recorder;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), std::nullopt);
        window.show();
        bus.request(SidebarSection::localFiles, SectionRequest::addFiles);
        // Polled, since the request may arrive only after the event loop has run.
        QTRY_COMPARE(recorder.taken.size(), size_t(1));
        QCOMPARE(recorder.taken[0], std::make_pair(SidebarSection::localFiles, SectionRequest::addFiles));
        QCOMPARE(window.section(), SidebarSection::localFiles);
        // Taken once: showing the screen again asks nothing more.
        bus.showSection(SidebarSection::overview);
        // Returning to the screen is what would deliver the request again if it were still held.
        bus.showSection(SidebarSection::localFiles);
        // Something that must not happen cannot be polled for, so a second delivery gets 50 ms to
        // appear before the count is checked.
        QTest::qWait(50);
        QCOMPARE(recorder.taken.size(), size_t(1));
    }

    // The follow-up reaches the screen however long it takes until the screen is on screen: no timer
    // decides whether it is still listening.
    void aRequestWaitsUntilTheScreenIsShown() {
        AppSignals bus;
        Recorder recorder;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), std::nullopt);
        bus.request(SidebarSection::completed, SectionRequest::confirmClearCompleted);
        // The window is still hidden. The request has to be neither delivered nor dropped during
        // these 300 ms, and must arrive once show() is called.
        QTest::qWait(300);
        QVERIFY(recorder.taken.empty());
        window.show();
        QTRY_COMPARE(recorder.taken.size(), size_t(1));
        QCOMPARE(recorder.taken[0].second, SectionRequest::confirmClearCompleted);
    }

    void aRequestToTheScreenOnShowIsTakenAtOnce() {
        AppSignals bus;
        Recorder recorder;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, recorder.factory(), SidebarSection::localFiles);
        window.show();
        // Lets the window finish showing, so that the request meets a screen already on display
        // and not one about to appear.
        QTest::qWait(20);
        bus.request(SidebarSection::localFiles, SectionRequest::addFiles);
        QTRY_COMPARE(recorder.taken.size(), size_t(1));
        // A second choice of the menu item is a second request.
        bus.request(SidebarSection::localFiles, SectionRequest::addFiles);
        QTRY_COMPARE(recorder.taken.size(), size_t(2));
    }

    void rendersInLightAndDark() {
        AppSignals bus;
        MainWindow window(UiContext{.mainQueue = &mainQueue(), .bus = &bus}, placeholders, SidebarSection::queue);
        window.resize(MainWindow::defaultSize);
        const auto paths = test::saveScreenshots(window, "shell-main-window");
        // An image that fails to load has width 0, so this also catches a screenshot that was not
        // written.
        for (const QString& path : paths) QVERIFY(QImage(path).width() >= 960);
    }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so its moc output has to be included
// here, after the class.
SHRINKWELL_QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
