// The whole job through the real main window, as a user runs it: two clips of a photo library queued
// from Videos, the window closed mid-job (Keep Encoding, then Quit and a new start), one clip
// compressed again, the originals moved to Recently Deleted, Recently Deleted emptied, and one more
// start. The sidebar, Completed, Statistics and Overview figures are read against the journal, the
// library and the files on disk after each step.
#include "ui/base/AppSignals.h"
#include "ui/base/QtMainQueue.h"
#include "ui/base/WindowRegistry.h"
#include "shell/AppDelegate.h"
#include "shell/MainWindow.h"
#include "shell/QuitGuard.h"
#include "shell/Screens.h"
#include "appmodel/AppModel.h"
#include "appmodel/jobs/CompletedTexts.h"
#include "library/PhotoLibraryService.h"
#include "model/media/Format.h"
#include "platform/defaults/UserDefaults.h"
#include "queue/Journal.h"
#include "tools/Shell.h"
#include "ui/browser/AddToQueueButton.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/JobTableModel.h"
#include "ui/jobs/JobTableView.h"
#include "ui/jobs/QueueHeader.h"
#include "ui/jobs/SavedSummary.h"
#include "ui/jobs/StatisticsScreen.h"
#include "ui/main/Sidebar.h"
#include "ui/overview/OverviewPage.h"
#include "ui/overview/RecentlyDeletedLine.h"
#include "ui/support/QtTestMain.h"

#include "DiscoveredTools.h"
#include "TestSupport.h"
#include "support/WorkLimit.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <map>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace fs = std::filesystem;

namespace {

constexpr int encodeLimit = 300'000; // ms: generous, for a loaded machine

// A clip with room to shrink: an x265 copy of a lightly compressed pattern would come out larger.
fs::path roomyClip(const std::string& name, const std::string& source) {
    return generatedMedia(name, {"-f", "lavfi", "-i", source + "=size=320x240:rate=30:duration=1", "-c:v", "libx264",
                                 "-crf", "8", "-pix_fmt", "yuv420p"});
}

// One start of the program on the folder a test keeps: settings, model, screens and the delegate
// that guards closing, as the program's main puts them together. Quitting is recorded, not done.
struct ProgramStart {
    QtMainQueue main{QCoreApplication::instance()};
    UserDefaults defaults;
    AppSettings settings{defaults};
    std::unique_ptr<AppModel> model;
    WindowRegistry windows;
    AppSignals bus;
    UserDefaults launchArguments{{}};
    std::unique_ptr<ThumbnailService> thumbnails = ThumbnailService::forFiles(main);
    UiContext context;
    std::unique_ptr<MainWindow> window;
    QString answer = "Keep Encoding"; // the button pressed when the quit question comes
    std::vector<std::string> asked;
    bool exited = false;
    std::unique_ptr<AppDelegate> delegate;

    ProgramStart(const fs::path& folder, const Toolchain& tools, SidebarSection launch) : defaults(folder / "defaults.json") {
        settings.setOutputRootPath((folder / "out").string());
        settings.setPhotoLibraryPath((folder / "Library").string()); // the library the test made and opened
        // The cheapest encodes, and originals moved only when the user asks.
        settings.setSpeedMode(SpeedMode::custom);
        settings.setEncoder(Encoder::libx265);
        settings.setPreset("ultrafast");
        settings.setDeleteOriginalsWhenDone(false);
        AppModel::Options options;
        options.settings = &settings;
        options.defaults = &defaults;
        options.storageDirectory = folder / "storage";
        options.discoverTools = [tools] { return tools; };
        options.openSensors = [] { return std::shared_ptr<SystemSensors>(); };
        options.queue.workRoots = {folder / "work"};
        model = std::make_unique<AppModel>(main, PhotoLibraryAccess::live(), std::move(options));
        context = {.mainQueue = &main, .model = model.get(), .settings = &settings, .jobs = &model->jobs(), .windows = &windows,
                   .bus = &bus, .thumbnails = thumbnails.get(), .launchArguments = &launchArguments};
        registerWindowFactories(windows, context);
        window = std::make_unique<MainWindow>(context, makeSectionScreen, makeSectionInspector, launch);
        delegate = std::make_unique<AppDelegate>(AppDelegate::Options{
            .stopEncoders = [] { Shell::terminateAll(Seconds(2)); },
            .trayAvailable = [] { return false; },
            .confirmQuit =
                [this](QWidget* parent, const JobsModel& jobs) {
                    asked.push_back(QuitGuard::inProgress(jobs).value_or(""));
                    QTimer::singleShot(0, [this] {
                        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                        if (!box) return;
                        for (QAbstractButton* button : box->buttons())
                            if (button->text() == answer) button->click();
                    });
                    return QuitGuard::confirm(parent, jobs);
                },
            .exit = [this] { exited = true; },
        });
        delegate->setMainWindow(window.get());
        delegate->connectModel(context, &model->localLibrary());
        window->show();
    }
    ~ProgramStart() {
        delegate.reset();
        window.reset();
        model.reset();
    }

    bool scan() {
        model->scan().startAudit(ScanMode::shown);
        return QTest::qWaitFor([&] { return model->scan().hasLibrary() && !model->scan().isScanning(); }, test::workLimitMs);
    }
    template <typename Screen>
    Screen* show(SidebarSection section) {
        bus.showSection(section);
        QTest::qWait(0);
        return qobject_cast<Screen*>(window->screen(section));
    }
    // Waits until no job runs or waits, and says whether every job completed.
    bool runToTheEnd() const {
        const auto& queue = model->queue();
        if (!QTest::qWaitFor([&] { return !queue.currentJobID() && queue.count(JobStatus::pending) == 0; }, encodeLimit))
            return false;
        return queue.count(JobStatus::completed) == int(queue.jobs().size());
    }
    QString describeJobs() const {
        QString text;
        for (const auto& job : model->queue().jobs())
            text += QString::fromStdString(job.snapshot.filename + ": " + rawValue(job.run.status) + " " +
                                           job.run.error.value_or("") + "\n");
        return text;
    }
};

// Each source's latest checked copy, as the journal says.
std::map<std::string, Journal::Record> latestCopies(const fs::path& journal) {
    std::map<std::string, Journal::Record> latest;
    for (const auto& record : JournalCache::shared().records(journal))
        if (record.status == Journal::validated) latest[record.assetIdentifier] = record;
    return latest;
}

} // namespace

class WholeJobTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::string interrupted_; // the job that ran when the program was quit
    std::unique_ptr<ProgramStart> second_;
    fs::path folder() const { return dir.path().toStdString(); }
    Toolchain tools;
    fs::path libraryFolder;

    // What the journal says was saved must be what the disk holds, and every screen must say it.
    void checkFigures(ProgramStart& program, int sources) {
        const auto latest = latestCopies(program.settings.journalPath());
        QCOMPARE(int(latest.size()), sources);
        std::int64_t saved = 0;
        for (const auto& [source, record] : latest) {
            QVERIFY(record.sourceSize && record.destinationSize && record.compressedPath && record.originalPath);
            QCOMPARE(std::int64_t(fs::file_size(*record.originalPath)), *record.sourceSize);
            QCOMPARE(std::int64_t(fs::file_size(*record.compressedPath)), *record.destinationSize);
            saved += *record.sourceSize - *record.destinationSize;
        }
        QVERIFY2(saved > 0, "the clips have room to shrink");
        const QString figure = QString::fromStdString(Format::byteCount(saved));

        auto* sidebar = program.window->findChild<Sidebar*>();
        QVERIFY(sidebar);
        QCOMPARE(sidebar->footerText(), figure + " saved");
        // Counted as saved while the originals still take their space in Originals, and said so.
        std::int64_t archived = 0;
        for (const auto& entry : fs::recursive_directory_iterator(program.settings.originalsDirectory()))
            if (entry.is_regular_file()) archived += std::int64_t(entry.file_size());
        const QString held = QString::fromStdString(Format::byteCount(archived)) + " kept in Originals";
        QVERIFY2(sidebar->heldText().startsWith(held), qPrintable(sidebar->heldText() + " / " + held));
        // Every file in Compressed is named, except a copy the saved figure counts as the copy itself:
        // the latest one of a source, when the library holds no copy of it. A run compressed again is
        // not imported again, so its copy stays in Compressed beside the one an earlier run imported.
        std::int64_t copies = 0;
        for (const auto& entry : fs::recursive_directory_iterator(program.settings.compressedDirectory()))
            if (entry.is_regular_file()) copies += std::int64_t(entry.file_size());
        const auto& jobs = program.model->queue().jobs();
        for (const auto& [source, record] : latest) {
            bool imported = false;
            for (const auto& job : jobs) imported = imported || (job.source.value == source && job.result.importedAssetIdentifier);
            for (const auto& job : jobs)
                if (job.result.outputPath == record.compressedPath && !imported) copies -= *record.destinationSize;
        }
        const QString kept = QString::fromStdString(Format::byteCount(copies)) + " of copies kept in Compressed";
        QVERIFY2(sidebar->heldText().contains(kept), qPrintable(sidebar->heldText() + " / " + kept));
        // Originals not yet moved out are still in the library beside their copies, as the library says.
        std::int64_t inLibrary = 0;
        for (const auto& [source, record] : latest)
            if (const auto asset = PhotoLibraryService::sharedLibrary()->asset(source); asset && !asset->isTrashed())
                inLibrary += *record.sourceSize;
        const QString stillThere = " of originals still in the library";
        if (inLibrary > 0)
            QVERIFY2(sidebar->heldText().contains(QString::fromStdString(Format::byteCount(inLibrary)) + stillThere),
                     qPrintable(sidebar->heldText()));
        else
            QVERIFY2(!sidebar->heldText().contains(stillThere), qPrintable(sidebar->heldText()));

        auto* completed = program.show<JobListScreen>(SidebarSection::completed);
        QVERIFY(completed);
        auto* summary = completed->findChild<SavedSummary*>();
        QVERIFY(summary);
        QCOMPARE(QString::fromStdString(summary->summary().saved), figure);

        auto* statistics = program.show<StatisticsScreen>(SidebarSection::statistics);
        QVERIFY(statistics);
        statistics->refresh();
        QCOMPARE(statistics->statistics().videos.count, sources);
        QCOMPARE(QString::fromStdString(statistics->statistics().savedText()), figure);
        QCOMPARE(statistics->heldText(), sidebar->heldText());
    }

    // Completed's column says where each original is as the library says it, as the inspector does.
    static void checkOriginalColumn(ProgramStart& program, const QString& expected) {
        auto* completed = program.show<JobListScreen>(SidebarSection::completed);
        QVERIFY(completed);
        completed->setGrid(false);
        JobTableView* table = completed->table();
        const int column = table->jobModel().columnOf(JobTableModel::Column::originalInLibrary);
        QVERIFY(column >= 0);
        QCOMPARE(table->model()->rowCount(), int(program.model->queue().jobs().size()));
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, column);
            QTRY_COMPARE_WITH_TIMEOUT(index.data().toString(), expected, test::workLimitMs);
        }
    }

private slots:
    void initTestCase() {
        auto found = discoveredTools();
        if (auto* missing = std::get_if<std::string>(&found)) QSKIP(missing->c_str());
        tools = std::get<Toolchain>(found);
        const fs::path program = bundledProgram("shrinkwell-library");
        if (!fs::exists(program)) QSKIP("shrinkwell-library is not built.");
        const fs::path clips[] = {roomyClip("library-roomy-testsrc2.mov", "testsrc2"),
                                  roomyClip("library-roomy-testsrc.mov", "testsrc")};
        for (const auto& clip : clips)
            if (clip.empty()) QSKIP("ffmpeg could not generate the clips this test needs.");
        // The library as a user makes it: created, then the camera's files imported under their names.
        libraryFolder = folder() / "Library";
        QCOMPARE(runCommand({program.string(), "create", libraryFolder.string()}), 0);
        fs::create_directories(folder() / "camera");
        std::vector<std::string> import{program.string(), "import", libraryFolder.string()};
        for (int i = 0; i < 2; ++i) {
            const fs::path named = folder() / "camera" / ("IMG_000" + std::to_string(i + 1) + ".MOV");
            fs::copy_file(clips[i], named);
            import.push_back(named.string());
        }
        QCOMPARE(runCommand(import), 0);
        QCOMPARE(PhotoLibraryService::openLibrary(libraryFolder).status, PhotoLibraryService::AuthorizationStatus::authorized);
        PhotoLibraryService::setDeletionConfirmation([](const std::vector<photos::Asset>&) { return true; });
    }
    void cleanupTestCase() {
        second_.reset();
        PhotoLibraryService::setDeletionConfirmation(nullptr);
        PhotoLibraryService::setSharedLibrary(nullptr);
    }

    // The steps run in order, each on what the one before left; one that fails leaves the rest
    // nothing to stand on.
    void closingMidJobAsksBeforeTheWindowGoes() {
        {
            // The first start: both clips queued from Videos, the window closed twice mid-job.
            ProgramStart first(folder(), tools, SidebarSection::queue);
            QVERIFY(QTest::qWaitForWindowExposed(first.window.get()));
            QVERIFY2(first.scan(), "the library's scan did not end");
            QTRY_COMPARE_WITH_TIMEOUT(first.model->videoList().videoItems().size(), size_t(2), test::workLimitMs);
            first.window->activateWindow();
            first.bus.showSection(SidebarSection::videos); // its list takes the focus
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() &&
                                         first.window->screen(SidebarSection::videos)->isAncestorOf(QApplication::focusWidget()), test::workLimitMs);
            auto* list = qobject_cast<MediaCollectionView*>(QApplication::focusWidget());
            QVERIFY(list);
            QTRY_COMPARE_WITH_TIMEOUT(list->dataSource()->count(), 2, test::workLimitMs);
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            AddToQueueButton* add = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((add = [&]() -> AddToQueueButton* {
                                         for (auto* button : first.window->findChildren<AddToQueueButton*>())
                                             if (button->isVisible() && button->isEnabled() &&
                                                 button->action().count == 2)
                                                 return button;
                                         return nullptr;
                                     }()), test::workLimitMs);
            QTest::mouseClick(add, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(first.model->queue().jobs().size(), size_t(2), test::workLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(first.model->queue().currentJobID(), test::workLimitMs);
            interrupted_ = *first.model->queue().currentJobID();

            // "Keep Encoding": the window stays and the job goes on.
            first.window->close();
            QCOMPARE(first.asked.size(), size_t(1));
            QVERIFY(first.window->isVisible());
            QVERIFY(!first.exited);
            QVERIFY(first.model->queue().currentJobID());

            // "Quit": the encoders stop and the program ends.
            first.answer = "Quit";
            first.window->close();
            QCOMPARE(first.asked.size(), size_t(2));
            QVERIFY(first.exited);
            QVERIFY(!first.window->isVisible());
        }

    }

    // The next start: the interrupted job starts over, both end with checked copies.
    void theNextStartRunsBothClips() {
        QVERIFY(!interrupted_.empty());
        second_ = std::make_unique<ProgramStart>(folder(), tools, SidebarSection::queue);
        ProgramStart& second = *second_;
        QVERIFY(QTest::qWaitForWindowExposed(second.window.get()));
        QVERIFY2(second.scan(), "the library's scan did not end");
        QCOMPARE(second.model->queue().jobs().size(), size_t(2));
        QCOMPARE(second.model->queue().count(JobStatus::completed), 0);
        auto* header = second.window->findChild<QueueHeader*>();
        QVERIFY(header);
        QTRY_VERIFY_WITH_TIMEOUT(header->startButton()->isVisible() && header->startButton()->isEnabled(), test::workLimitMs);
        QTest::mouseClick(header->startButton(), Qt::LeftButton);
        QVERIFY2(second.runToTheEnd(), qPrintable(second.describeJobs()));
        checkFigures(second, 2);
    }

    void compressingAgainCountsEachClipOnce() {
        QVERIFY(second_);
        ProgramStart& second = *second_;

        // Compress Again from the Completed list's menu: the new copy replaces the earlier one in
        // every figure, and the earlier copy stays on disk under its own name.
        auto* completed = second.show<JobListScreen>(SidebarSection::completed);
        completed->setGrid(false);
        JobTableView* table = completed->table();
        const int row = table->rowOfId(interrupted_);
        QVERIFY(row >= 0);
        const QPoint at = table->visualRect(table->model()->index(row, 1)).center();
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &menuEvent);
        QMenu* menu = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((menu = table->findChild<QMenu*>()), test::workLimitMs);
        QAction* again = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Compress Again") again = action;
        QVERIFY(again);
        again->trigger();
        menu->close();
        QTRY_COMPARE_WITH_TIMEOUT(second.model->queue().count(JobStatus::pending), 1, test::workLimitMs);
        // A new job waits for Start, like any job added to a queue that ended its run.
        second.show<QWidget>(SidebarSection::queue);
        auto* header = second.window->findChild<QueueHeader*>();
        QVERIFY(header);
        QTRY_VERIFY_WITH_TIMEOUT(header->startButton()->isVisible() && header->startButton()->isEnabled(), test::workLimitMs);
        QTest::mouseClick(header->startButton(), Qt::LeftButton);
        QVERIFY2(second.runToTheEnd(), qPrintable(second.describeJobs()));
        int copiesInCompressed = 0;
        for (const auto& entry : fs::recursive_directory_iterator(second.settings.outputRoot()))
            if (entry.is_regular_file() && entry.path().string().find("/Compressed/") != std::string::npos)
                ++copiesInCompressed;
        QCOMPARE(copiesInCompressed, 3);
        checkFigures(second, 2);
    }

    // The originals move to Recently Deleted from the Completed bar; the screens follow at once.
    void movingTheOriginalsShowsAtOnce() {
        QVERIFY(second_);
        ProgramStart& second = *second_;
        auto* completed = second.show<JobListScreen>(SidebarSection::completed);
        std::int64_t originalBytes = 0;
        for (const auto& [source, record] : latestCopies(second.settings.journalPath())) originalBytes += *record.sourceSize;
        completed->confirmMove = [](const DeletionSummary&) { return true; };
        completed->alert = [](const QString& text) { QFAIL(qPrintable(text)); };
        completed->table()->clearSelection(); // the bar then offers every original
        QTRY_VERIFY_WITH_TIMEOUT(completed->originalsButton()->isVisible(), test::workLimitMs);
        QCOMPARE(completed->originalsText()->text(), QStringLiteral("2 originals can leave the library"));
        QTest::mouseClick(completed->originalsButton(), Qt::LeftButton);
        const QString moved = "Moved 2 originals \u00b7 " + QString::fromStdString(Format::byteCount(originalBytes));
        QTRY_COMPARE_WITH_TIMEOUT(completed->originalsText()->text(), moved, test::workLimitMs);
        for (const auto& job : second.model->queue().jobs()) {
            QVERIFY(!job.canDeleteOriginal());
            const auto original = PhotoLibraryService::sharedLibrary()->asset(job.source.value);
            QVERIFY(original && original->isTrashed());
        }
        const QString waiting = QString::fromStdString(Format::byteCount(originalBytes)) + " in Recently Deleted until ";
        QTRY_VERIFY2_WITH_TIMEOUT(completed->findChild<SavedSummary*>()->heldText().contains(waiting),
                                  qPrintable(completed->findChild<SavedSummary*>()->heldText() + " / " + waiting), test::workLimitMs);
        QVERIFY(second.window->findChild<Sidebar*>()->heldText().contains(waiting));
        checkFigures(second, 2);
        checkOriginalColumn(second, "In Recently Deleted");

        // Videos lists the copies alone, and the Overview offers nothing more to gain from them.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const auto& item : second.model->videoList().videoItems())
                    for (const auto& job : second.model->queue().jobs())
                        if (item.source == job.source) return false;
                return true;
            }(), test::workLimitMs);
        auto* overview = second.show<OverviewPage>(SidebarSection::overview);
        QVERIFY(overview);
        QTRY_VERIFY_WITH_TIMEOUT(overview->showsFigures(), test::workLimitMs);
        const auto& figures = second.model->overviewStore().figures();
        QVERIFY(figures);
        QCOMPARE(OverviewData::total(figures->data.videos).count, 0);
    }

    // Emptying Recently Deleted from the Overview frees what it held: no screen says the space waits
    // there any more, and the next start agrees.
    void emptyingRecentlyDeletedFreesWhatItHeld() {
        QVERIFY(second_);
        ProgramStart& second = *second_;
        auto* overview = second.show<OverviewPage>(SidebarSection::overview);
        QVERIFY(overview);
        RecentlyDeletedLine* line = overview->recentlyDeletedLine();
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), test::workLimitMs);
        QTimer answer;
        answer.setInterval(20);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            answer.stop();
            for (auto* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::DestructiveRole) button->click();
        });
        answer.start();
        line->emptyButton()->click();
        auto library = PhotoLibraryService::sharedLibrary();
        QTRY_COMPARE_WITH_TIMEOUT(library->countAssets({.includeHidden = true, .onlyTrashed = true}), std::int64_t(0),
                                  test::workLimitMs);
        auto* sidebar = second.window->findChild<Sidebar*>();
        QTRY_VERIFY2_WITH_TIMEOUT(!sidebar->heldText().contains("Recently Deleted"), qPrintable(sidebar->heldText()),
                                  test::workLimitMs);
        auto* completed = second.show<JobListScreen>(SidebarSection::completed);
        const QString completedHeld = completed->findChild<SavedSummary*>()->heldText();
        QVERIFY2(!completedHeld.contains("Recently Deleted"), qPrintable(completedHeld));
        checkFigures(second, 2);
        checkOriginalColumn(second, "Removed from the library");

        // The next start reads Recently Deleted from the library, not from the jobs' records.
        second_.reset();
        ProgramStart third(folder(), tools, SidebarSection::completed);
        QVERIFY(QTest::qWaitForWindowExposed(third.window.get()));
        checkFigures(third, 2);
        QVERIFY2(!third.window->findChild<Sidebar*>()->heldText().contains("Recently Deleted"),
                 qPrintable(third.window->findChild<Sidebar*>()->heldText()));
        checkOriginalColumn(third, "Removed from the library");
    }
};

SHRINKWELL_QTEST_MAIN(WholeJobTest)
#include "WholeJobTest.moc"
