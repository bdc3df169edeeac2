/*
 * Drives the program's menu commands through their QAction objects and checks titles, enabled
 * states, shortcuts and effects. Each test builds a fresh Menus, which wires a queue, a model over
 * a fake library, settings and a signal bus into the commands. Tests trigger an action, then look
 * at the queue, the settings, the bus or the recorded exits. Queue and scan work arrives through
 * the event loop, so results are awaited up to a limit before they are compared. Tests driven by
 * data use reach() to bring the queue to a state first.
 */
#include "ShellTestSupport.h"
#include "appmodel/FakePhotoLibrary.h"
#include "ui/base/AppSignals.h"
#include "ui/base/ViewerModel.h"
#include "shell/AppCommands.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindow.h"
#include "shell/QuitGuard.h"
#include "appmodel/AppUpdater.h"
#include "library/PhotoLibraryService.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/support/DialogAnswers.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// The menus over a real queue and model on a fake library; the delegate never quits the test.
struct Menus {
    // Member order matters here: the context takes pointers to the queue, model, updater and bus,
    // and the commands take the context and the delegate. Members are built from top to bottom and
    // destroyed in reverse, so what is pointed to has to stand above what points to it.
    QueueHarness queue;
    FakePhotoLibrary library;
    ModelHarness model{library.access()};
    AppUpdater updater;
    AppSignals bus;
    // The quit question's answer; "Keep Encoding" unless a test asks the real question.
    std::function<bool(QWidget*, const JobsModel&)> confirm = [](QWidget*, const JobsModel&) { return false; };
    // Counts the delegate's exits in place of ending the process, so a test can tell one quit from
    // none or two.
    int exits = 0;
    // The callbacks capture this, so a Menus must stay where it was built and not be copied or
    // moved. The lambda looks up confirm at each call, which lets a test put in another question
    // after construction.
    AppDelegate delegate{{.stopEncoders = [] {}, .trayAvailable = [] { return false; },
                          .confirmQuit = [this](QWidget* parent, const JobsModel& jobs) { return confirm(parent, jobs); },
                          .exit = [this] { ++exits; }}};
    UiContext context{.model = model.model.get(), .settings = &model.settings, .jobs = queue.jobs.get(),
                      .updater = &updater, .bus = &bus};
    AppCommands commands{context, delegate};
    QMenuBar bar;
    // The body runs once all members exist, so the bar is ready although it is declared after the
    // commands that fill it.
    Menus() { commands.install(bar); }
};

// In pausedWithPending the queue is paused but its first job still runs and a second waits, so
// "paused" does not mean that nothing encodes.
enum class QueueState { empty, pending, running, pausedWithPending, finished };

} // namespace

// Needed by QTest::addColumn and QFETCH, which carry the value in a QVariant. The macro
// specializes a Qt template, so it has to stand outside the unnamed namespace and before the first
// use of the type in a column.
Q_DECLARE_METATYPE(QueueState)

class AppCommandsTest : public QObject {
    Q_OBJECT

    // Brings the queue into the state; true when it got there.
    static bool reach(Menus& menus, QueueState state) {
        QueueManager& queue = *menus.queue.queue;
        switch (state) {
        case QueueState::empty: return true;
        case QueueState::pending: menus.queue.enqueue("a.mov"); return true;
        // Starting the queue does not make the job current at once, so the wait runs the event
        // loop until it is. The job then stays running until a test releases the processor or
        // cancels it.
        case QueueState::running:
            menus.queue.enqueue("a.mov");
            queue.start();
            return QTest::qWaitFor([&] { return queue.currentJobID().has_value(); }, test::workLimitMs);
        // Two jobs are needed: one becomes current and the other stays pending. The pause comes
        // only after the first has begun, because the state calls for a job that is still running.
        case QueueState::pausedWithPending:
            menus.queue.enqueue("a.mov");
            menus.queue.enqueue("b.mov");
            queue.start();
            if (!QTest::qWaitFor([&] { return queue.currentJobID().has_value(); }, test::workLimitMs)) return false;
            queue.pause();
            return true;
        // The job is released only once the processor has counted it as started. The last wait
        // asks for both a completed job and an inactive queue, since the rows for this state
        // expect "Start Queue" and nothing left to start.
        case QueueState::finished:
            menus.queue.enqueue("a.mov");
            queue.start();
            if (!QTest::qWaitFor([&] { return menus.queue.processor.started() == 1; }, test::workLimitMs)) return false;
            menus.queue.processor.release();
            return QTest::qWaitFor([&] { return !queue.completed().empty() && !queue.isActive(); }, test::workLimitMs);
        }
        // Reached only by a value outside the enumerators, since each case above returns.
        return false;
    }

private slots:
    // The column names must match the QFETCH names in the test, and each row streams its values in
    // column order.
    void queueItemsFollowTheQueue_data() {
        QTest::addColumn<QueueState>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("startOrPause");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("clear");
        QTest::newRow("empty") << QueueState::empty << "Start Queue" << false << false << false;
        QTest::newRow("pending, idle") << QueueState::pending << "Start Queue" << true << false << false;
        QTest::newRow("running") << QueueState::running << "Pause Queue" << true << true << false;
        // The title follows whether the queue is active, while Cancel follows whether a job is
        // running. After a pause the two differ: the title is "Start Queue" again, yet Cancel
        // stays enabled.
        QTest::newRow("paused, job still running") << QueueState::pausedWithPending << "Start Queue" << true << true
                                                   << false;
        QTest::newRow("one job completed") << QueueState::finished << "Start Queue" << false << false << true;
    }
    void queueItemsFollowTheQueue() {
        QFETCH(QueueState, state);
        QFETCH(QString, title);
        QFETCH(bool, startOrPause);
        QFETCH(bool, cancel);
        QFETCH(bool, clear);
        Menus menus;
        // reach() returns a bool instead of using QVERIFY itself, because QVERIFY would leave only
        // the helper. Checked here, a failure ends the test.
        QVERIFY(reach(menus, state));
        QCOMPARE(menus.commands.startOrPause->text(), title);
        QCOMPARE(menus.commands.startOrPause->isEnabled(), startOrPause);
        QCOMPARE(menus.commands.cancelCurrentJob->isEnabled(), cancel);
        QCOMPARE(menus.commands.clearCompleted->isEnabled(), clear);
    }

    // "Pause Queue" lets the running job end normally and starts nothing after it.
    void pauseLetsTheRunningJobFinishAndStartsNothingMore() {
        Menus menus;
        QueueManager& queue = *menus.queue.queue;
        menus.queue.enqueue("a.mov");
        const std::string second = menus.queue.enqueue("b.mov");
        queue.start();
        // The second job must not have begun before the pause, so the test waits until exactly one
        // job is held in the processor.
        QTRY_COMPARE_WITH_TIMEOUT(menus.queue.processor.started(), 1, test::workLimitMs);
        QCOMPARE(menus.commands.startOrPause->text(), QString("Pause Queue"));

        // The same action starts and pauses, depending on the queue's state. The new state and
        // title are checked straight after the trigger, with no event loop in between.
        menus.commands.startOrPause->trigger();
        QVERIFY(!queue.isActive());
        QCOMPARE(menus.commands.startOrPause->text(), QString("Start Queue"));
        menus.queue.processor.release();
        QTRY_COMPARE_WITH_TIMEOUT(queue.completed().size(), size_t(1), test::workLimitMs);
        // That nothing happens cannot be awaited, so the event loop runs for a fixed time in which
        // a wrongly started second job would show up in started().
        QTest::qWait(200);
        QCOMPARE(menus.queue.processor.started(), 1);
        QCOMPARE(queue.pending().size(), size_t(1));
        QCOMPARE(queue.pending().front().id, second);

        menus.commands.startOrPause->trigger(); // "Start Queue" resumes
        QTRY_COMPARE_WITH_TIMEOUT(menus.queue.processor.started(), 2, test::workLimitMs);
        // Releases the second job too, so that it is not still held when Menus is destroyed.
        menus.queue.processor.release();
    }

    void cancelCurrentJobCancelsIt() {
        Menus menus;
        QVERIFY(reach(menus, QueueState::running));
        menus.commands.cancelCurrentJob->trigger();
        // The cancel takes effect through the event loop, hence the wait. The item must then be
        // disabled without the test calling refresh().
        QTRY_VERIFY_WITH_TIMEOUT(!menus.queue.queue->currentJobID().has_value(), test::workLimitMs);
        QVERIFY(!menus.commands.cancelCurrentJob->isEnabled());
    }

    void keysFollowTheDesktopsConventions() {
        Menus menus;
        auto& c = menus.commands;
        // The empty string for clearCompleted states that it has no shortcut, so giving it one
        // fails the test.
        std::vector<std::pair<QAction*, QString>> table = {
            {c.addFiles, "Ctrl+O"},          {c.rescanLibrary, "Ctrl+Shift+R"}, {c.quit, "Ctrl+Q"},
            {c.preferences, "Ctrl+,"},       {c.startOrPause, "Ctrl+R"},        {c.cancelCurrentJob, "Ctrl+."},
            {c.clearCompleted, ""},
        };
        // Sections count from zero and keys from one: index 0 gets Ctrl+1 and index 8 gets Ctrl+9.
        for (int i = 0; i < 9; ++i) table.emplace_back(c.sections[size_t(i)], QString("Ctrl+%1").arg(i + 1));
        const auto raw = c.rawPhotos->actions();
        // Checked before the loop below indexes raw, since QCOMPARE leaves the test on a mismatch.
        QCOMPARE(raw.size(), 3);
        for (int i = 0; i < 3; ++i) table.emplace_back(raw[i], QString("Ctrl+Alt+%1").arg(i + 1));
        // PortableText gives the same key names on each platform and in each language, where the
        // native form would vary.
        for (const auto& [action, keys] : table)
            QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), keys);

        // The titles are in the order of c.sections, so index 4 is "Queue", the entry that
        // sectionItemsShowTheirSection triggers.
        const QStringList sectionTitles = {"Overview", "Photos",  "Videos", "Local Files", "Queue",
                                           "Completed", "Kept As Is", "Failed", "Statistics"};
        for (int i = 0; i < 9; ++i) QCOMPARE(c.sections[size_t(i)]->text(), sectionTitles[i]);
        QCOMPARE(raw[0]->text(), QString("All RAW Photos"));
        QCOMPARE(raw[1]->text(), QString("RAW + JPEG"));
        QCOMPARE(raw[2]->text(), QString("RAW Only"));
    }

    // Ctrl+Q pressed in another window of the program (a Compare or Preview window has no menu bar)
    // quits as it does in the window that holds the menus.
    void quitKeyWorksInEveryWindowOfTheProgram() {
        QWidget main; // made first, so the menus leave it before it goes
        Menus menus;
        auto* layout = new QVBoxLayout(&main);
        // The layout makes the bar a child of main, though the bar is a member of menus. If main
        // were destroyed first, it would delete the bar itself, an object that was never allocated
        // on its own.
        layout->setMenuBar(&menus.bar);
        QSignalSpy quits(menus.commands.quit, &QAction::triggered);
        main.show();
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        // Shortcuts are matched against the active window, so the key is sent only once the other
        // window is active.
        QVERIFY(QTest::qWaitForWindowActive(&other, test::workLimitMs));
        QTest::keyClick(&other, Qt::Key_Q, Qt::ControlModifier);
        // Exactly one: the key must not be lost, nor handled twice by the menu's shortcut and by
        // whatever serves the other windows.
        QCOMPARE(quits.count(), 1);
    }

    // Also while a modal dialog is open, where Qt holds every shortcut back.
    void quitKeyWorksWhileAModalDialogIsOpen() {
        QWidget main;
        Menus menus;
        auto* layout = new QVBoxLayout(&main);
        layout->setMenuBar(&menus.bar);
        QSignalSpy quits(menus.commands.quit, &QAction::triggered);
        main.show();
        QMessageBox box(QMessageBox::Information, "Import Finished", "3 photos were imported.", QMessageBox::Ok, &main);
        box.setWindowModality(Qt::ApplicationModal);
        // show() returns at once, where exec() would block here until the box is closed and the
        // key could not be sent.
        box.show();
        QVERIFY(QTest::qWaitForWindowActive(&box, test::workLimitMs));
        QTest::keyClick(&box, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.count(), 1);
    }

    void quitKeyAgainAnswersTheQuitQuestion_data() {
        QTest::addColumn<bool>("overPreferences");
        QTest::newRow("over the main window") << false;
        // Preferences is a window of its own: its question leaves the main window and its menus free.
        QTest::newRow("over Preferences") << true;
    }
    // While a job encodes the quit key asks; pressed again it answers "Quit" wherever the question stands.
    void quitKeyAgainAnswersTheQuitQuestion() {
        QFETCH(bool, overPreferences);
        QWidget main;
        Menus menus;
        auto* layout = new QVBoxLayout(&main);
        layout->setMenuBar(&menus.bar);
        // Puts the real question in place of the fixed "Keep Encoding" answer, so a dialog opens
        // and the second key press has something to answer.
        menus.confirm = QuitGuard::confirm;
        // Menus does not connect the delegate itself. Without this call the delegate would have no
        // jobs model to ask about; the null pointer means that no local file library takes part.
        menus.delegate.connectModel(menus.context, nullptr);
        QVERIFY(reach(menus, QueueState::running));
        main.show();
        QWidget preferences;
        preferences.resize(200, 100);
        QWidget* asker = overPreferences ? &preferences : &main;
        asker->show();
        asker->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(asker, test::workLimitMs));
        QWidget* askedOver = nullptr;
        // Runs while the question is open, inside the key click further down: the first Ctrl+Q
        // opens the dialog, and this handler sends the second one to it. The parent is noted here
        // because the dialog is the only place to read it.
        test::DialogAnswers answers({[&askedOver](QDialog& question) {
            askedOver = question.parentWidget();
            QVERIFY(QTest::qWaitForWindowActive(&question, test::workLimitMs));
            QTest::keyClick(&question, Qt::Key_Q, Qt::ControlModifier);
        }}); // a question the key leaves open is answered "Keep Encoding"
        QTest::keyClick(asker, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(answers.titles().size(), 1);
        QCOMPARE(askedOver, asker);
        // One exit shows that the second key answered the open question; taken as a new quit it
        // would have added a title to answers or left the count at 0.
        QCOMPARE(menus.exits, 1);
    }

    void updateAndPrivacyItemsStayHidden() {
        Menus menus;
        QVERIFY(!menus.commands.checkForUpdates->isVisible());
        QVERIFY(!menus.commands.checkForUpdates->isEnabled());
        QVERIFY(!menus.commands.privacyPolicy->isVisible());
    }

    void libraryItemsFollowTheScan() {
        Menus menus;
        QVERIFY(menus.commands.rescanLibrary->isEnabled());
        QVERIFY(!menus.commands.rawPhotos->isEnabled()); // no library scanned yet
        // The scan's work comes back through the event loop, so it is still under way here.
        menus.model.model->scan().startAudit(ScanMode::shown);
        // Holds only because no event loop has run since startAudit(); a wait placed before this
        // line could let the scan finish.
        QVERIFY(menus.model.model->scan().isScanning());
        QVERIFY(!menus.commands.rescanLibrary->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!menus.model.model->scan().isScanning(), test::workLimitMs);
        QVERIFY(menus.commands.rescanLibrary->isEnabled());
        QVERIFY(menus.commands.rawPhotos->isEnabled());
    }

    // File > Open Library… and the General tab's "Change…" take the same way as the welcome screen:
    // another library replaces the open one, and a folder without one leaves it open and says why.
    void openLibraryAndChangeSwitchTheLibraryWithTheWelcomesChecks() {
        Menus menus;
        // The shared library is global to the process. A destructor clears it even when a failed
        // check returns early, so later tests do not start with this one's library.
        struct Unshare {
            ~Unshare() { PhotoLibraryService::setSharedLibrary(nullptr); }
        } unshare;
        AppModel& model = *menus.model.model;
        const std::filesystem::path second = menus.model.folder() / "Second Library";
        const std::filesystem::path third = menus.model.folder() / "Third Library";
        const std::filesystem::path empty = menus.model.folder() / "Empty";
        for (const auto& folder : {second, third})
            QCOMPARE(PhotoLibraryService::createLibrary(folder).status, PhotoLibraryService::AuthorizationStatus::authorized);
        // A plain folder made without createLibrary(), so it exists but holds no library and has
        // to be refused.
        std::filesystem::create_directories(empty);
        model.scan().startAudit(ScanMode::shown);
        QTRY_VERIFY_WITH_TIMEOUT(model.scan().hasLibrary() && !model.scan().isScanning(), test::workLimitMs);
        int changes = 0;
        auto counting = model.libraryChanged.connect([&] { ++changes; });
        QStringList told;
        // Replaces the folder picker and the message box, which would otherwise wait for a user.
        // The folder is captured by value because the parameter is gone when the chooser asks;
        // told is captured by reference to collect the messages of both choosers.
        auto answerWith = [&](LibraryFolderChooser& chooser, std::filesystem::path folder) {
            chooser.setAsk([folder](const QString&, const QString&, LibraryFolderChooser::Pick, QWidget*) { return std::optional(QString::fromStdString(folder.string())); });
            chooser.setTell([&](const QString& title, const QString& message, QWidget*) { told << title + ": " + message; });
        };

        QCOMPARE(menus.commands.openLibrary->text(), QString("Open Library…"));
        QCOMPARE(menus.commands.newLibrary->text(), QString("New Library…"));
        answerWith(menus.commands.libraryChooser(), second);
        menus.commands.openLibrary->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(changes, 1, test::workLimitMs);
        QCOMPARE(menus.model.settings.photoLibraryPath(), second.string());
        QTRY_VERIFY_WITH_TIMEOUT(model.scan().hasLibrary() && !model.scan().isScanning(), test::workLimitMs); // read at once

        answerWith(menus.commands.libraryChooser(), empty);
        menus.commands.openLibrary->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, test::workLimitMs);
        QVERIFY2(told[0].startsWith("The Library Was Not Changed: "), qPrintable(told[0]));
        QVERIFY2(told[0].contains("Empty"), qPrintable(told[0]));
        QCOMPARE(model.authorization(), PhotoLibraryService::AuthorizationStatus::authorized);
        // After the refusal the path, the authorization and the change count must all be as the
        // second library left them.
        QCOMPARE(menus.model.settings.photoLibraryPath(), second.string());
        QCOMPARE(changes, 1);

        GeneralSettings general(menus.context);
        QCOMPARE(general.libraryPath(), QString::fromStdString(second.string()));
        QCOMPARE(general.changeLibraryButton()->text(), QString("Change…"));
        // The General tab has a chooser of its own, so the answers given to the menu's chooser do
        // not reach it.
        answerWith(general.libraryChooser(), third);
        general.changeLibraryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(changes, 2, test::workLimitMs);
        QCOMPARE(general.libraryPath(), QString::fromStdString(third.string()));
        // Still the one message from the empty folder: a successful switch tells nothing.
        QCOMPARE(told.size(), 1);
    }

    void sectionItemsShowTheirSection() {
        Menus menus;
        QSignalSpy requested(&menus.bus, &AppSignals::sectionRequested);
        menus.commands.sections[4]->trigger();
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).value<SidebarSection>(), SidebarSection::queue);
    }

    void followUpItemsLeaveARequestForTheirScreen_data() {
        // The item is a number because the rows are built before any Menus exists, so there is no
        // action to point to yet. 0 stands for addFiles and 1 for clearCompleted.
        QTest::addColumn<int>("item");
        QTest::addColumn<SidebarSection>("section");
        QTest::addColumn<SectionRequest>("request");
        QTest::addColumn<QueueState>("state"); // where the item is enabled
        QTest::newRow("Add Files…") << 0 << SidebarSection::localFiles << SectionRequest::addFiles
                                    << QueueState::empty;
        QTest::newRow("Clear Completed…") << 1 << SidebarSection::completed << SectionRequest::confirmClearCompleted
                                          << QueueState::finished;
    }
    void followUpItemsLeaveARequestForTheirScreen() {
        QFETCH(int, item);
        QFETCH(SidebarSection, section);
        QFETCH(SectionRequest, request);
        QFETCH(QueueState, state);
        Menus menus;
        // Triggering a disabled action does nothing, so Clear Completed first needs a completed
        // job.
        QVERIFY(reach(menus, state));
        QSignalSpy requested(&menus.bus, &AppSignals::sectionRequested);
        (item == 0 ? menus.commands.addFiles : menus.commands.clearCompleted)->trigger();
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).value<SidebarSection>(), section);
        // The signal only names the section; what to do there waits on the bus until the screen
        // takes it.
        QCOMPARE(menus.bus.takeRequest(section), std::optional<SectionRequest>(request));
    }

    void viewerItemsActOnTheActiveWindowsViewer() {
        Menus menus;
        auto& c = menus.commands;
        // With no active viewer supplied both items are disabled and the title falls back to "Back
        // to Grid". The text after the tab is only shown in the menu's key column and sets no
        // shortcut.
        c.refresh();
        QCOMPARE(c.openInViewer->text(), QString("Open in Viewer\tSpace"));
        QCOMPARE(c.backToSection->text(), QString("Back to Grid\tEsc"));
        QVERIFY(!c.openInViewer->isEnabled() && !c.backToSection->isEnabled());
        QVERIFY2(c.openInViewer->shortcut().isEmpty(), "Space stays with focused buttons and the list");

        ViewerModel viewer;
        viewer.setModel(menus.model.model.get());
        viewer.setSection(SidebarSection::overview);
        // The commands ask this function for the viewer, and the test calls refresh() after each
        // change to the viewer so that the items catch up.
        c.activeViewer = [&viewer] { return &viewer; };
        c.refresh();
        QVERIFY2(!c.openInViewer->isEnabled(), "the Overview opens nothing");
        viewer.setSection(SidebarSection::videos);
        c.refresh();
        QVERIFY(c.openInViewer->isEnabled() && !c.backToSection->isEnabled());
        QCOMPARE(c.backToSection->text(), QString("Back to Videos\tEsc"));
        // The item only asks for the selection to be opened; the viewer stays closed until
        // showPreview() below opens it, which swaps the two items' enabled states.
        QSignalSpy opens(&viewer, &ViewerModel::openSelectionRequested);
        c.openInViewer->trigger();
        QCOMPARE(opens.size(), 1);

        viewer.showPreview(MediaSource::file("/videos/clip.mov"));
        c.refresh();
        QVERIFY(!c.openInViewer->isEnabled() && c.backToSection->isEnabled());
        c.backToSection->trigger();
        QVERIFY(!viewer.isOpen());
    }

    // The View menu lists the viewer's items and a divider, the zoom items, the sections and the RAW photos, then
    // the sidebar and inspector switches of the active main window, titled by what they will do.
    void viewMenuOrderAndWindowSwitches() {
        Menus menus;
        auto& c = menus.commands;
        // The View menu is reached through the parent of one of its actions; the cast gives null
        // if that parent is not a menu.
        auto* view = qobject_cast<QMenu*>(c.sections[0]->parent());
        QVERIFY(view);
        const auto items = view->actions();
        const auto at = [&](QAction* action) { return items.indexOf(action); };
        // Stays -1 when no item begins with "Zoom In", and the check that it comes after Back to
        // Section, at index 1, then fails.
        qsizetype zoomIn = -1;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i]->text().startsWith(QStringLiteral("Zoom In"))) zoomIn = i;
        QVERIFY(at(c.openInViewer) == 0 && at(c.backToSection) == 1 && items[2]->isSeparator());
        QVERIFY(zoomIn > at(c.backToSection) && zoomIn < at(c.sections.front()));
        QVERIFY(at(c.sections.back()) < at(c.rawPhotos->menuAction()));
        QVERIFY(at(c.rawPhotos->menuAction()) < at(c.toggleSidebar) && at(c.toggleSidebar) < at(c.toggleInspector));

        const auto placeholder = [](SidebarSection, const UiContext&, WindowState&) -> QWidget* { return new QLabel; };
        // This context carries only the main queue and the bus, which is enough here because both
        // content factories return plain labels.
        MainWindow window(UiContext{.mainQueue = &menus.queue.main, .bus = &menus.bus}, placeholder, placeholder,
                          SidebarSection::queue);
        c.activeWindow = [&window] { return &window; };
        window.show();
        c.refresh();
        QCOMPARE(c.toggleSidebar->text(), QString("Hide Sidebar"));
        QCOMPARE(c.toggleInspector->text(), QString("Hide Inspector"));
        c.toggleSidebar->trigger();
        c.toggleInspector->trigger();
        QVERIFY(!window.isSidebarShown() && !window.isInspectorColumnShown());
        // The titles are compared without another refresh(), so triggering a switch has to update
        // them itself.
        QCOMPARE(c.toggleSidebar->text(), QString("Show Sidebar"));
        QCOMPARE(c.toggleInspector->text(), QString("Show Inspector"));
        c.toggleSidebar->trigger();
        QVERIFY(window.isSidebarShown());

        window.setSection(SidebarSection::overview);
        c.refresh();
        QVERIFY2(!c.toggleInspector->isEnabled(), "the overview has no inspector column");
    }

    void rawOnlyShowsRawSinglesInThePhotos() {
        Menus menus;
        QSignalSpy requested(&menus.bus, &AppSignals::sectionRequested);
        // Index 2 is "RAW Only". One trigger has to set both the filter and the media kind, and
        // ask for the Photos section once.
        menus.commands.rawPhotos->actions()[2]->trigger();
        QCOMPARE(menus.model.settings.photoShow(), PhotoShowFilter::rawSingles);
        QCOMPARE(menus.model.settings.libraryKind(), MediaKind::photo);
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.at(0).at(0).value<SidebarSection>(), SidebarSection::photos);
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
SHRINKWELL_QTEST_MAIN(AppCommandsTest)
#include "AppCommandsTest.moc"
