/*
 * Tests that a single copy of the program runs per runtime folder and that later starts hand over
 * to it. Some tests hold the claim inside the test process and launch the real program as the
 * later start, checking the files it delivers and its exit code. Others launch the program as the
 * first copy, then kill or signal it. The two sides meet only because both derive their runtime
 * folder from the same temporary root, so each test has its own instance.
 */
#include "shell/SingleInstance.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>

using namespace shrinkwell;
namespace fs = std::filesystem;

// Lets the signal's argument travel in a QVariant, which is how QSignalSpy stores it and how the
// tests read it back.
Q_DECLARE_METATYPE(std::vector<std::filesystem::path>)

// Starts the real program in a private home and runtime folder, as a user would.
class Program {
public:
    explicit Program(const QTemporaryDir& root) {
        const QString base = root.path();
        // Starts from the test's own environment, so whatever else the program needs to launch
        // stays set; only the folders and the display platform are replaced.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", base + "/run");
        env.insert("HOME", base + "/home");
        env.insert("XDG_CONFIG_HOME", base + "/home/config");
        env.insert("XDG_DATA_HOME", base + "/home/data");
        env.insert("XDG_CACHE_HOME", base + "/home/cache");
        env.insert("SHRINKWELL_STORAGE", base + "/storage");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.setProgram(PRESSBLOOM_PROGRAM);
    }
    // An empty folder leaves the working directory as the test's own, so relative arguments need
    // an explicit one.
    void start(const QStringList& arguments, const QString& folder = {}) {
        process.setArguments(arguments);
        if (!folder.isEmpty()) process.setWorkingDirectory(folder);
        process.start();
    }
    // Starts a first copy and waits until it listens.
    bool startListening(const fs::path& runtime) {
        start({});
        // The socket's presence is the only sign of readiness, so this needs a fresh root: a
        // socket left by a killed copy would end the wait at once.
        return QTest::qWaitFor([&] { return fs::exists(runtime / "instance"); }, test::workLimitMs);
    }
    // Its destructor kills a program still running, so a failed check leaves none behind. Declare
    // the temporary folder before the Program, so that the process goes first.
    QProcess process;
};

class SingleInstanceTest : public QObject {
    Q_OBJECT
    static fs::path runtimeFolder(const QTemporaryDir& root) { return fs::path(root.path().toStdString()) / "run" / "Shrinkwell"; }

private slots:
    void initTestCase() { qRegisterMetaType<std::vector<std::filesystem::path>>(); }

    void aSecondStartHandsItsFilesMadeAbsoluteToTheFirstAndExitsZero() {
        QTemporaryDir root;
        fs::create_directories(fs::path(root.path().toStdString()) / "start");
        SingleInstance first(runtimeFolder(root));
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activated);

        Program second(root);
        // The option and its value must not count as files, and "sub/../c.mkv" must come out as
        // start/c.mkv although no "sub" exists.
        second.start({"clip.mov", "-openSection", "queue", "/media/b.mp4", "sub/../c.mkv"}, root.path() + "/start");
        // The wait runs the event loop in which the first copy receives the message, so it comes
        // before the blocking wait for the exit.
        QVERIFY(activated.wait(test::workLimitMs));
        QVERIFY(second.process.waitForFinished(test::workLimitMs));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);

        const auto files = activated.at(0).at(0).value<std::vector<fs::path>>();
        const fs::path start = fs::path(root.path().toStdString()) / "start";
        QCOMPARE(files, (std::vector<fs::path>{start / "clip.mov", "/media/b.mp4", start / "c.mkv"}));
    }

    void aSecondStartWithoutFilesStillActivatesTheFirst() {
        QTemporaryDir root;
        SingleInstance first(runtimeFolder(root));
        QVERIFY(first.claim());
        QSignalSpy activated(&first, &SingleInstance::activated);
        Program second(root);
        second.start({});
        QVERIFY(activated.wait(test::workLimitMs));
        QVERIFY(second.process.waitForFinished(test::workLimitMs));
        QCOMPARE(second.process.exitCode(), 0);
        QVERIFY(activated.at(0).at(0).value<std::vector<fs::path>>().empty());
    }

    void onlyOneClaimHoldsAtATime() {
        QTemporaryDir root;
        auto first = std::make_unique<SingleInstance>(runtimeFolder(root));
        QVERIFY(first->claim());
        // The refused temporary is destroyed here, while the first still holds its claim.
        QVERIFY(!SingleInstance(runtimeFolder(root)).claim());
        first.reset();
        QVERIFY(SingleInstance(runtimeFolder(root)).claim());
    }

    // A copy killed outright leaves its socket behind; the lock died with it, so the next start is
    // the first again and receives later starts.
    void aKilledCopyDoesNotStopTheNextStart() {
        QTemporaryDir root;
        Program crashed(root);
        QVERIFY(crashed.startListening(runtimeFolder(root)));
        ::kill(pid_t(crashed.process.processId()), SIGKILL);
        QVERIFY(crashed.process.waitForFinished(test::workLimitMs));
        // Without the leftover socket the rest would pass without testing recovery.
        QVERIFY(fs::exists(runtimeFolder(root) / "instance"));

        SingleInstance next(runtimeFolder(root));
        QVERIFY(next.claim());
        QSignalSpy activated(&next, &SingleInstance::activated);
        Program later(root);
        later.start({"/media/x.mov"});
        QVERIFY(activated.wait(test::workLimitMs));
        QVERIFY(later.process.waitForFinished(test::workLimitMs));
        QCOMPARE(later.process.exitCode(), 0);
    }

    // Termination by the session or the terminal ends the program without a question.
    void terminationSignalsQuitWithoutAsking_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void terminationSignalsQuitWithoutAsking() {
        QFETCH(int, signalNumber);
        QTemporaryDir root;
        Program running(root);
        QVERIFY(running.startListening(runtimeFolder(root)));
        ::kill(pid_t(running.process.processId()), signalNumber);
        QVERIFY(running.process.waitForFinished(test::workLimitMs));
        // A process ended by the signal's default action would report CrashExit, so this shows
        // that the program handled the signal and quit by itself.
        QCOMPARE(running.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(running.process.exitCode(), 0);
    }
};

SHRINKWELL_QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
