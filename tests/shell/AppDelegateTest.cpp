#include "ShellTestSupport.h"
#include "ui/base/AppSignals.h"
#include "shell/AppDelegate.h"
#include "shell/QuitGuard.h"
#include "lists/LocalLibrary.h"
#include "ui/support/DialogAnswers.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <fstream>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

// A delegate whose outside effects are recorded.
struct Delegate {
    QueueHarness queue;
    AppSignals bus;
    QWidget window;
    std::vector<std::string> asked; // file names the quit question named
    bool answerQuit = false;
    // Answers the question; by default with `answerQuit` and no box.
    std::function<bool(QWidget*, const JobsModel&)> confirm;
    bool trayAvailable = true;
    int stops = 0;
    int exits = 0;
    std::vector<std::string> deadlines; // the lines a quit's deadline was armed with
    std::vector<std::chrono::steady_clock::time_point> decisions; // and the moments it counts from
    // The delegate's clock: far enough from its start that its milliseconds no longer fit 32 bits.
    std::chrono::steady_clock::time_point clock{std::chrono::milliseconds(5'000'000'123)};
    AppDelegate delegate{{
        .stopEncoders = [this] { ++stops; },
        .trayAvailable = [this] { return trayAvailable; },
        .confirmQuit =
            [this](QWidget* parent, const JobsModel& jobs) {
                asked.push_back(QuitGuard::inProgress(jobs).value_or(""));
                return confirm ? confirm(parent, jobs) : answerQuit;
            },
        .exit = [this] { ++exits; },
        .endSoon =
            [this](const std::string& line, std::chrono::steady_clock::time_point decidedAt) {
                deadlines.push_back(line);
                decisions.push_back(decidedAt);
            },
        .now = [this] { return clock; },
    }};

    explicit Delegate(LocalLibrary* library = nullptr) {
        delegate.setMainWindow(&window);
        delegate.connectModel({.jobs = queue.jobs.get(), .bus = &bus}, library);
    }
    // Photo jobs, which run side by side.
    std::vector<EncodeJob> photos(int count) {
        std::vector<EncodeJob> photos;
        for (int i = 0; i < count; ++i) {
            EncodeJob photo = queue.job("IMG_202" + std::to_string(i) + ".JPG");
            photo.source = MediaSource::photos("P" + std::to_string(i));
            photo.kind = MediaKind::photo;
            photos.push_back(photo);
        }
        return photos;
    }
    const EncodeJob& job(const std::string& id) const { return queue.queue->jobs()[*queue.queue->position(id)]; }
    bool runJob(const std::string& filename) {
        queue.enqueue(filename);
        queue.queue->start();
        return QTest::qWaitFor([&] { return queue.queue->currentJobID().has_value(); }, test::workLimitMs);
    }
};

} // namespace

class AppDelegateTest : public QObject {
    Q_OBJECT
private slots:
    // Files opened before the model is connected wait; then they go to the local files in one call,
    // in order, and the window shows Local Files.
    void openedFilesWaitForTheModelThenGoToLocalFiles() {
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        for (const char* name : {"b.mov", "a.mov", "c.mov"}) std::ofstream(folder / name) << "x";
        QtMainQueue main(QCoreApplication::instance());
        LocalLibrary library(folder / "storage/local-files.json", main, [] { return Toolchain{}; },
                             [](const fs::path&, const Toolchain&, std::stop_token) -> ProbeResult {
                                 throw std::runtime_error("no probe in this test");
                             });
        AppSignals bus;
        AppDelegate delegate(AppDelegate::liveOptions());
        QSignalSpy shown(&bus, &AppSignals::sectionRequested);

        delegate.open({folder / "b.mov", folder / "a.mov", "relative.mov"});
        delegate.open({folder / "c.mov"});
        QCOMPARE(delegate.pending().size(), size_t(3)); // the relative path is no file we can find
        QTest::qWait(50);
        QVERIFY(library.files().empty());

        delegate.connectModel({.bus = &bus}, &library);
        QVERIFY(delegate.pending().empty());
        QTRY_COMPARE_WITH_TIMEOUT(library.files().size(), size_t(3), test::workLimitMs);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).at(0).value<SidebarSection>(), SidebarSection::localFiles);
        std::vector<std::string> paths;
        for (const auto& file : library.files()) paths.push_back(file.path);
        QCOMPARE(paths, (std::vector<std::string>{(folder / "b.mov").string(), (folder / "a.mov").string(),
                                                  (folder / "c.mov").string()}));

        // Once connected, each later open is handed over at once.
        delegate.open({folder / "a.mov"});
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, test::workLimitMs);
    }

    void quittingWhileAJobEncodesAsksAndKeepsEncodingUnlessTold_data() {
        QTest::addColumn<bool>("answerQuit");
        QTest::newRow("Keep Encoding") << false;
        QTest::newRow("Quit") << true;
    }
    void quittingWhileAJobEncodesAsksAndKeepsEncodingUnlessTold() {
        QFETCH(bool, answerQuit);
        Delegate d;
        QVERIFY(d.runJob("holiday.mov"));
        d.answerQuit = answerQuit;
        d.delegate.quit();
        QCOMPARE(d.asked, std::vector<std::string>{"holiday.mov"});
        QCOMPARE(d.stops, answerQuit ? 1 : 0);
        QCOMPARE(d.exits, answerQuit ? 1 : 0);
        // The deadline runs from the quit, not from the end of the event loop, and names the job.
        QCOMPARE(d.deadlines, answerQuit ? std::vector<std::string>{"Pressbloom ended before it had stopped making the "
                                                                    "copy of holiday.mov; the copy starts over at the "
                                                                    "next launch."}
                                         : std::vector<std::string>{});
        QVERIFY(d.queue.queue->currentJobID().has_value()); // quitting itself cancels nothing
    }

    // Ctrl+Q pressed in Preferences while a job encodes: the question is asked over Preferences, and
    // after Keep Encoding the keys are Preferences' again, not the main window's the question's
    // closing handed them to.
    void keepEncodingGivesTheKeysBackToTheWindowThatAsked() {
        Delegate d;
        QVERIFY(d.runJob("holiday.mov"));
        d.window.show();
        QWidget preferences;
        preferences.show();
        preferences.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&preferences));
        QWidget* askedOver = nullptr;
        d.confirm = [&](QWidget* parent, const JobsModel&) {
            askedOver = parent;
            d.window.activateWindow(); // as the closing box leaves it
            // Lets the activation land; what is checked is that the focus goes back to Preferences after.
            (void)QTest::qWaitForWindowActive(&d.window);
            return false;
        };
        d.delegate.quit();
        QCOMPARE(askedOver, &preferences);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), &preferences, test::workLimitMs);
        QCOMPARE(d.exits, 0);
    }

    // Photos run side by side: the question counts every one that would start over.
    void quittingWhileSeveralPhotosEncodeCountsThem() {
        Delegate d;
        d.queue.queue->enqueue(d.photos(4));
        d.queue.queue->start();
        QTRY_COMPARE_WITH_TIMEOUT(d.queue.processor.started(), 4, test::workLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(d.queue.jobs->count(JobStatus::running), 4, test::workLimitMs);
        d.delegate.quit();
        QCOMPARE(d.asked, std::vector<std::string>{"4 photos in progress"});
        QCOMPARE(d.exits, 0);
    }

    void quittingWithNothingEncodingAsksNothingAndStillStopsChildren() {
        Delegate d;
        d.queue.enqueue("waiting.mov"); // pending, not running
        d.delegate.quit();
        QVERIFY(d.asked.empty());
        QCOMPARE(d.stops, 1);
        QCOMPARE(d.exits, 1);
        QCOMPARE(d.deadlines, std::vector<std::string>{QuitGuard::unfinishedAtQuit(std::nullopt, false)});
    }

    // The line a forced end writes says what was stopped, by what the jobs were making: no copy starts
    // over when none was being made, and photos side by side are counted.
    void theDeadlinesLineNamesWhatWasStopped() {
        Delegate d;
        QCOMPARE(QuitGuard::making(*d.queue.jobs), std::nullopt);
        d.queue.queue->enqueue(d.photos(4));
        d.queue.queue->start();
        QTRY_COMPARE_WITH_TIMEOUT(d.queue.jobs->count(JobStatus::running), 4, test::workLimitMs);
        QCOMPARE(QuitGuard::making(*d.queue.jobs), std::optional<std::string>("the copies of 4 photos"));

        const std::string ended = "Pressbloom ended before it had stopped ";
        const struct {
            std::optional<std::string> making;
            bool measuring;
            std::string line;
        } cases[] = {
            {"the copy of holiday.mov", false, ended + "making the copy of holiday.mov; the copy starts over at the next launch."},
            {"the copies of 4 photos", false, ended + "making the copies of 4 photos; the copies start over at the next launch."},
            {"the copy of holiday.mov", true,
             ended + "making the copy of holiday.mov and measuring photo sizes; the copy starts over and the measuring "
                     "goes on from its last sample at the next launch."},
            {std::nullopt, true, ended + "measuring photo sizes; the measuring goes on from its last sample at the next launch."},
            {std::nullopt, false, "Pressbloom ended before its background work had stopped; nothing is lost."},
        };
        for (const auto& c : cases) QCOMPARE(QuitGuard::unfinishedAtQuit(c.making, c.measuring), c.line);
    }

    // The deadline counts from the moment the window system saw the deciding key, which a busy window
    // reaches late, but never from so long before the quit that the children's grace would outlast it;
    // a stamp of another clock, or no input at all, leaves the moment the quit is handled.
    void theDeadlineCountsFromTheDecidingKey() {
        using std::chrono::milliseconds;
        const auto grace = std::chrono::duration_cast<milliseconds>(AppDelegate::longestInputWait);
        const struct {
            const char* name;
            QEvent::Type type;                  // a key as a shortcut comes as ShortcutOverride alone
            std::optional<milliseconds> keyAge; // how long before the quit the window system saw the key
            milliseconds counted;               // how long before the quit the deadline counts from
        } cases[] = {
            {"key seen 0.3 s before", QEvent::KeyPress, milliseconds(300), milliseconds(300)},
            {"shortcut seen 0.3 s before", QEvent::ShortcutOverride, milliseconds(300), milliseconds(300)},
            {"key seen long before the busy window reached it", QEvent::KeyPress, milliseconds(4000), grace},
            {"stamp of another clock", QEvent::KeyPress, milliseconds(-5000), milliseconds(0)},
            {"no input", QEvent::KeyPress, std::nullopt, milliseconds(0)},
        };
        for (const auto& c : cases) {
            Delegate d;
            d.delegate.observe(*qApp);
            if (c.keyAge) {
                const auto stamp = std::chrono::duration_cast<milliseconds>((d.clock - *c.keyAge).time_since_epoch()).count();
                QKeyEvent key(c.type, Qt::Key_Q, Qt::ControlModifier);
                key.setTimestamp(static_cast<quint64>(static_cast<std::uint32_t>(stamp)));
                QApplication::sendEvent(&d.window, &key);
            }
            d.delegate.quit();
            QVERIFY2(d.decisions.size() == 1, c.name);
            QVERIFY2(d.clock - d.decisions.front() == c.counted, c.name);
        }
    }

    // Nor does anything start after them: the job that was running ends, and the next stays pending.
    void terminationSignalsNeverAsk() {
        Delegate d;
        const std::string running = d.queue.enqueue("holiday.mov");
        QVERIFY(d.runJob("beach.mov"));
        d.delegate.terminateWithoutAsking();
        QVERIFY(d.asked.empty());
        QCOMPARE(d.stops, 1);
        QCOMPARE(d.exits, 1);
        d.queue.processor.release();
        QTRY_COMPARE_WITH_TIMEOUT(d.job(running).run.status, JobStatus::completed, test::workLimitMs);
        QCoreApplication::processEvents();
        QCOMPARE(d.queue.jobs->count(JobStatus::running), 0);
    }

    void closingTheLastWindow_data() {
        QTest::addColumn<bool>("jobRuns");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("keptInBackground");
        QTest::addColumn<int>("questions");
        QTest::newRow("job and tray: keeps running") << true << true << true << 0;
        QTest::newRow("job, no tray: the guard asks") << true << false << false << 1;
        QTest::newRow("no job: quits without asking") << false << true << false << 0;
    }
    void closingTheLastWindow() {
        QFETCH(bool, jobRuns);
        QFETCH(bool, tray);
        QFETCH(bool, keptInBackground);
        QFETCH(int, questions);
        Delegate d;
        d.trayAvailable = tray;
        if (jobRuns) QVERIFY(d.runJob("holiday.mov"));
        d.delegate.lastWindowClosed();
        QCOMPARE(d.delegate.isKeptInBackground(), keptInBackground);
        QCOMPARE(int(d.asked.size()), questions);
        const bool quits = !keptInBackground && questions == 0;
        QCOMPARE(d.exits, quits ? 1 : 0);
        // "Keep Encoding" after closing the last window brings the window back.
        if (questions) QVERIFY(d.window.isVisible());
    }

    // The user closes the window mid-job and answers the real question. Without a tray the question
    // comes before the window goes; with one the window goes to the tray and the tray's Quit asks.
    // Either way the answer is final: no second box, and "Keep Encoding" leaves the window on screen.
    void closingTheWindowMidJob_data() {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("pressQuit");
        QTest::newRow("no tray, Keep Encoding") << false << false;
        QTest::newRow("no tray, Quit") << false << true;
        QTest::newRow("tray, Keep Encoding") << true << false;
        QTest::newRow("tray, Quit") << true << true;
    }
    void closingTheWindowMidJob() {
        QFETCH(bool, tray);
        QFETCH(bool, pressQuit);
        Delegate d;
        d.trayAvailable = tray;
        bool windowShownWhileAsked = false;
        d.confirm = [&](QWidget* parent, const JobsModel& jobs) {
            windowShownWhileAsked = d.window.isVisible();
            QTimer::singleShot(0, [pressQuit] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == (pressQuit ? "Quit" : "Keep Encoding")) button->click();
            });
            return QuitGuard::confirm(parent, jobs);
        };
        d.delegate.observe(*qApp);
        d.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        QVERIFY(d.runJob("holiday.mov"));

        d.window.close();
        if (tray) {
            QVERIFY(d.asked.empty());
            QVERIFY(!d.window.isVisible());
            d.delegate.lastWindowClosed(); // Qt announces it only from inside its own event loop
            QVERIFY(d.delegate.isKeptInBackground());
            d.delegate.quit(); // the tray's Quit
        }
        QCOMPARE(d.asked, std::vector<std::string>{"holiday.mov"});
        QCOMPARE(windowShownWhileAsked, !tray);
        QTest::qWait(400); // a box coming back would show up now
        QCOMPARE(int(d.asked.size()), 1);
        QCOMPARE(d.stops, pressQuit ? 1 : 0);
        QCOMPARE(d.exits, pressQuit ? 1 : 0);
        if (!pressQuit) QVERIFY(d.window.isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        d.queue.processor.release();
    }

    void closingTheOnlyWindowReachesTheGuard() {
        Delegate d;
        d.delegate.observe(*qApp);
        d.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d.window));
        // Qt announces the last window only from inside the application's own event loop.
        QTimer::singleShot(0, &d.window, &QWidget::close);
        QTimer::singleShot(500, qApp, &QCoreApplication::quit);
        QCoreApplication::exec();
        QCOMPARE(d.exits, 1); // nothing runs: quits without asking
        QVERIFY(d.asked.empty());
    }

    // Kept only for the jobs: once they ended, the program ends without a question.
    void aProgramKeptForItsJobsEndsWhenTheQueueIsIdle() {
        Delegate d;
        QVERIFY(d.runJob("holiday.mov"));
        d.delegate.lastWindowClosed();
        QVERIFY(d.delegate.isKeptInBackground());
        d.queue.processor.release();
        QTRY_COMPARE_WITH_TIMEOUT(d.exits, 1, test::workLimitMs);
        QVERIFY(d.asked.empty());
    }

    void theQuestionNamesTheJobAndDefaultsToKeepEncoding() {
        Delegate d;
        QVERIFY(d.runJob("holiday.mov"));
        for (bool pressQuit : {false, true}) {
            QString text, informative, defaultButton;
            QMessageBox::ButtonRole quitRole = QMessageBox::InvalidRole;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                text = box->text();
                informative = box->informativeText();
                defaultButton = box->defaultButton()->text();
                for (QAbstractButton* button : box->buttons())
                    if (button->text() == "Quit") {
                        quitRole = box->buttonRole(button);
                        if (pressQuit) button->click();
                    }
                if (!pressQuit) QTest::keyClick(box, Qt::Key_Return);
            });
            const bool quit = QuitGuard::confirm(nullptr, *d.queue.jobs);
            QCOMPARE(quit, pressQuit);
            QCOMPARE(text, QString("Encoding is in progress"));
            QCOMPARE(informative,
                     QString("If you quit now, holiday.mov will start over the next time you open Pressbloom."));
            QCOMPARE(defaultButton, QString("Keep Encoding"));
            QCOMPARE(quitRole, QMessageBox::DestructiveRole);
        }
    }

    // Two photos run, as many as may, and a third waits its turn. While the question waits it follows
    // the photos as they end and the third never starts; once the photos it named have ended the quit
    // goes ahead by itself, since it loses no work. Either way no job the question never named was
    // begun, to be cut by the quit.
    void theQuestionFollowsTheJobsItNamesAndNoOtherStarts_data() {
        QTest::addColumn<bool>("photosEnd");
        QTest::newRow("Quit pressed") << false;
        QTest::newRow("the photos end") << true;
    }
    void theQuestionFollowsTheJobsItNamesAndNoOtherStarts() {
        QFETCH(bool, photosEnd);
        Delegate d;
        d.queue.queue->photoConcurrency = 2;
        const std::vector<EncodeJob> photos = d.photos(3);
        d.queue.queue->enqueue(photos);
        d.queue.queue->start();
        QTRY_COMPARE_WITH_TIMEOUT(d.queue.processor.started(), 2, test::workLimitMs);
        const auto ended = [&](int i) { return d.job(photos[size_t(i)].id).run.status == JobStatus::completed; };
        const auto thirdWaits = [&] { return d.job(photos[2].id).run.status == JobStatus::pending; };
        d.confirm = QuitGuard::confirm;
        QStringList named;
        std::string left; // the photo still running once the other ended
        bool waitedWhileAsked = false, closedByItself = false;
        // Answers without a check of its own, so that a broken rule fails the test instead of leaving the box up.
        test::DialogAnswers answers({[&](QDialog& dialog) {
            auto& box = static_cast<QMessageBox&>(dialog);
            named << box.informativeText();
            d.queue.processor.release();
            (void)QTest::qWaitFor([&] { return ended(0) || ended(1); }, test::workLimitMs);
            waitedWhileAsked = thirdWaits();
            if (waitedWhileAsked) {
                left = photos[ended(0) ? 1 : 0].snapshot.filename;
                (void)QTest::qWaitFor([&] { return !box.informativeText().contains("2 photos"); }, test::workLimitMs);
                named << box.informativeText();
            }
            if (photosEnd && waitedWhileAsked) {
                d.queue.processor.release();
                (void)QTest::qWaitFor([&] { return ended(0) && ended(1); }, test::workLimitMs);
                waitedWhileAsked = thirdWaits();
                QCoreApplication::processEvents();
                closedByItself = !box.isVisible();
            }
            if (box.isVisible())
                for (QAbstractButton* button : box.buttons())
                    if (button->text() == "Quit") button->click();
        }});
        d.delegate.quit();
        QVERIFY(waitedWhileAsked);
        QCOMPARE(closedByItself, photosEnd);
        QCOMPARE(d.exits, 1);
        QCOMPARE(d.asked, std::vector<std::string>{"2 photos in progress"});
        QCOMPARE(named, (QStringList{"If you quit now, 2 photos in progress will start over the next time you open Pressbloom.",
                                     QString("If you quit now, %1 will start over the next time you open Pressbloom.")
                                         .arg(QString::fromStdString(left))}));
        // The quit holds on: the photo it cut short ends meanwhile, and still nothing begins.
        if (!photosEnd) d.queue.processor.release();
        QTRY_VERIFY_WITH_TIMEOUT(ended(0) && ended(1), test::workLimitMs);
        QCoreApplication::processEvents();
        QVERIFY(thirdWaits());
        QCOMPARE(d.queue.processor.started(), 2);
    }

    // Keep Encoding leaves the queue as it was before the question: a running queue takes the next job
    // the moment the answer is given, a paused one stays paused. Nothing started while it waited.
    void keepEncodingLetsTheQueueGoOnAsItWas_data() {
        QTest::addColumn<bool>("paused");
        QTest::newRow("running") << false;
        QTest::newRow("paused") << true;
    }
    void keepEncodingLetsTheQueueGoOnAsItWas() {
        QFETCH(bool, paused);
        Delegate d;
        const std::string first = d.queue.enqueue("holiday.mov");
        QVERIFY(d.runJob("beach.mov"));
        if (paused) d.queue.queue->pause();
        bool nothingStarted = false, stateKept = false;
        d.confirm = [&](QWidget*, const JobsModel& jobs) {
            d.queue.processor.release(); // holiday.mov ends while the question waits
            (void)QTest::qWaitFor([&] { return d.job(first).run.status == JobStatus::completed; }, test::workLimitMs);
            nothingStarted = d.job(first).run.status == JobStatus::completed && jobs.count(JobStatus::running) == 0;
            stateKept = jobs.isActive() == !paused;
            return false;
        };
        d.delegate.quit();
        QVERIFY(nothingStarted);
        QVERIFY(stateKept);
        QCOMPARE(d.exits, 0);
        QCOMPARE(d.queue.queue->isActive(), !paused);
        QCoreApplication::processEvents(); // the run's next step
        QCOMPARE(d.queue.jobs->count(JobStatus::running), paused ? 0 : 1);
        if (!paused) QCOMPARE(d.queue.jobs->currentJob()->snapshot.filename, "beach.mov");
    }
};

SHRINKWELL_QTEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
