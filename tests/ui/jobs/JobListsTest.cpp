#include "JobsQtSupport.h"
#include "shell/ShellTestSupport.h"

#include "ui/base/AppSignals.h"
#include "appmodel/jobs/JobRow.h"
#include "appmodel/jobs/QueueTexts.h"
#include "ui/jobs/JobCommands.h"
#include "ui/jobs/JobItemDelegate.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/jobs/JobInspector.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/JobListSource.h"
#include "ui/jobs/JobSortProxy.h"
#include "appmodel/jobs/JobDetails.h"
#include "ui/jobs/JobTableModel.h"
#include "ui/jobs/JobTableView.h"
#include "ui/jobs/MissingCopiesSheet.h"
#include "ui/jobs/QueueHeader.h"
#include "ui/jobs/QueueScreen.h"
#include "ui/kit/ScriptedThumbnails.h"
#include "ui/kit/ThumbnailView.h"
#include "ui/jobs/SavedAmount.h"
#include "ui/jobs/SavedSummary.h"
#include "ui/jobs/TitleRow.h"
#include "ui/jobs/StatisticsScreen.h"
#include "model/media/Format.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/QtText.h"
#include "ui/kit/StatusLabel.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/RowProgressBar.h"
#include "ui/kit/SavingsBar.h"
#include "ui/support/DialogAnswers.h"
#include "ui/support/QtTestMain.h"
#include "appmodel/AppModel.h"
#include "support/WorkLimit.h"
#include "support/LibraryFixtures.h"
#include "appmodel/thumbnails/ThumbnailMaker.h"
#include "appmodel/thumbnails/ThumbnailProvider.h"
#include "ui/collection/ThumbnailService.h"

#include <algorithm>
#include <array>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QVBoxLayout>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

std::vector<std::string> queuedIds(const QueueManager& queue) {
    std::vector<std::string> ids;
    for (const auto& job : queue.queued()) ids.push_back(job.id);
    return ids;
}

// Runs `ask` and answers the one question it raises, once it shows, by the button with this text
// (empty: by Return, which must reach the default button and close the question).
void answering(const QString& button, const std::function<void()>& ask) {
    test::DialogAnswers answers({[button](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        QVERIFY(box);
        if (button.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY2(!box->isVisible(), "Return reached no button");
            return;
        }
        for (QAbstractButton* candidate : box->buttons())
            if (candidate->text() == button) return candidate->click();
        QFAIL(qPrintable("no button " + button));
    }});
    ask();
    QCOMPARE(answers.titles().size(), 1);
}

// Counts the events of one type an object receives.
class EventCounter : public QObject {
public:
    EventCounter(QEvent::Type type, int& count) : type_(type), count_(count) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) ++count_;
        return false;
    }

private:
    QEvent::Type type_;
    int& count_;
};

// A job table of one scope over the harness's jobs, as a screen holds it.
struct TableOf {
    TableOf(JobsHarness& h, JobListSource::Scope scope) : source(*h.jobs, scope), model(source), commands(h.context, &host) {}
    JobListSource source;
    JobTableModel model;
    QWidget host;
    JobCommands commands;
    JobTableView table{model, commands};
};

// The application's font `scale` times larger, in the unit it is given in.
QFont scaledFont(QFont font, double scale) {
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scale);
    else font.setPixelSize(int(font.pixelSize() * scale));
    return font;
}

// Takes the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class JobListsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A progress tick repaints the running job's row; a job leaving the list removes its row alone.
    void progressRepaintsOneRowWithoutReset() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::pending), jobOf("B", "b.mov", JobStatus::pending)});
        JobListSource source(*h.jobs, JobListSource::Scope::queue);
        JobTableModel model(source);
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("A"), test::workLimitMs);
        h.queue->pause(); // B stays pending
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy rearranged(&source, &CollectionDataSource::rowsRearranged);
        h.processor.progress("A", 0.4, "Encoding video");
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), test::workLimitMs);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(rearranged.count(), 0);
        for (const auto& signal : changed) QCOMPARE(signal.at(0).toModelIndex().row(), 0);
        QCOMPARE(model.data(model.index(0, 0), JobTableModel::ProgressRole).toDouble(), 0.4);

        h.processor.end("A", JobOutcome::failed("The encoder stopped."));
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, test::workLimitMs);
        QCOMPARE(removed.front().at(1).toInt(), 0);
        QCOMPARE(resets.count() + rearranged.count(), 0);
        QCOMPARE(source.count(), 1);
        QCOMPARE(QString::fromStdString(source.id(0)), QStringLiteral("B"));
        h.queue->cancel({"B"});
    }

    // The Queue table keeps the rows' own header in step with its rows as single jobs join and leave
    // anywhere in the list (it follows the count itself rather than Qt's walk of every row): each row
    // stays where it is drawn and hit, down to the last.
    void theQueueTableKeepsEveryRowInPlaceAsJobsJoinAndLeave() {
        JobsHarness h({jobOf("X", "x.mov", JobStatus::cancelled, 5), jobOf("P1", "p1.mov", JobStatus::pending),
                       jobOf("F1", "f1.mov", JobStatus::failed, 10), jobOf("P2", "p2.mov", JobStatus::pending)});
        QueueScreen screen(h.context, h.window);
        JobTableView* table = screen.table();
        const auto rowsInPlace = [&](const char* step) {
            const int rows = table->model()->rowCount();
            QVERIFY2(table->verticalHeader()->count() == rows, step);
            const int height = table->rowHeight(0);
            for (int row = 0; row < rows; ++row) {
                QVERIFY2(table->rowViewportPosition(row) == row * height, step);
                QVERIFY2(table->rowAt(row * height + height / 2) == row, step);
            }
            QVERIFY2(table->rowAt(rows * height + height / 2) == -1, step);
        };
        rowsInPlace("at first");
        h.queue->retry({"F1"}); // joins between P1 and P2
        QCOMPARE(table->model()->rowCount(), 4);
        rowsInPlace("a job joined in the middle");
        h.queue->enqueue({jobOf("N1", "n1.mov", JobStatus::pending)});
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 5, test::workLimitMs);
        rowsInPlace("a job joined at the end");
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("P1"), test::workLimitMs);
        h.queue->pause();
        h.processor.end("P1", JobOutcome::failed("The encoder stopped.")); // below the cancelled X
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 4, test::workLimitMs);
        QCOMPARE(table->model()->index(1, 0).data(JobTableModel::IdRole).toString(), QStringLiteral("F1"));
        rowsInPlace("a job left the middle");
        h.queue->remove({"X", "F1", "P2", "N1"});
        QCOMPARE(table->model()->rowCount(), 0);
        QCOMPARE(table->verticalHeader()->count(), 0);
    }

    // A row that comes or goes paints its table once, even when a repaint was asked for before the
    // change ran (a running job's progress): the layout the row needs is done within the change, not
    // after that repaint, where it would paint the whole table a second time.
    void aRowThatComesOrGoesPaintsTheTableOnce_data() {
        QTest::addColumn<int>("scope");
        QTest::newRow("joins the queue") << int(JobListSource::Scope::queue);
        QTest::newRow("leaves the sorted failed list") << int(JobListSource::Scope::failed);
    }
    void aRowThatComesOrGoesPaintsTheTableOnce() {
        QFETCH(int, scope);
        JobsHarness h({jobOf("P1", "p1.mov", JobStatus::pending), jobOf("F1", "f1.mov", JobStatus::failed, 20),
                       jobOf("F2", "f2.mov", JobStatus::failed, 40)});
        TableOf t(h, JobListSource::Scope(scope));
        t.table.resize(800, 400);
        t.table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t.table));
        const auto settle = [] {
            for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
        };
        settle();
        int paints = 0;
        EventCounter counter(QEvent::Paint, paints);
        t.table.viewport()->installEventFilter(&counter);
        const int rows = t.table.model()->rowCount();

        // The change and a row's repaint wait for one turn of the event loop, the change first.
        h.main.post([&] { h.queue->retry({"F1"}); });
        t.table.viewport()->update(t.table.visualRect(t.table.model()->index(0, 0)));
        settle();
        QCOMPARE(std::abs(t.table.model()->rowCount() - rows), 1);
        QCOMPARE(paints, 1);
    }

    // Jobs changing lists reach the tables, and a sorting proxy over a finished one, as single rows
    // inserted and removed in place; every row then shows the job its list holds.
    void jobsChangingListsMoveSingleRows() {
        JobsHarness h({jobOf("C1", "c1.mov", JobStatus::completed, 10), jobOf("F1", "f1.mov", JobStatus::failed, 20),
                       jobOf("C2", "c2.mov", JobStatus::completed, 30), jobOf("F2", "f2.mov", JobStatus::failed, 40),
                       jobOf("P1", "p1.mov", JobStatus::pending)});
        JobListSource queued(*h.jobs, JobListSource::Scope::queue);
        JobListSource failed(*h.jobs, JobListSource::Scope::failed);
        JobListSource completed(*h.jobs, JobListSource::Scope::completed);
        JobTableModel queueModel(queued), failedModel(failed), completedModel(completed);
        JobSortProxy sorted(completedModel);
        sorted.sort(completedModel.columnOf(JobTableModel::Column::finished), Qt::DescendingOrder);
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (QAbstractItemModel* model : std::initializer_list<QAbstractItemModel*>{&queueModel, &failedModel, &completedModel, &sorted})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest));
        QSignalSpy resets(&completedModel, &QAbstractItemModel::modelReset);
        QSignalSpy queueInserted(&queueModel, &QAbstractItemModel::rowsInserted);
        QSignalSpy failedRemoved(&failedModel, &QAbstractItemModel::rowsRemoved);
        QSignalSpy completedInserted(&completedModel, &QAbstractItemModel::rowsInserted);
        const auto rowsOf = [](const QAbstractItemModel& model) {
            QStringList ids;
            for (int row = 0; row < model.rowCount(); ++row) ids << model.index(row, 0).data(JobTableModel::IdRole).toString();
            return ids;
        };

        h.queue->retry({"F1"}); // from the failed list's second row to the queue's first
        QCOMPARE(failedRemoved.count(), 1);
        QCOMPARE(failedRemoved.front().at(1).toInt(), 1);
        QCOMPARE(queueInserted.count(), 1);
        QCOMPARE(queueInserted.front().at(1).toInt(), 0);
        QCOMPARE(rowsOf(queueModel), (QStringList{"F1", "P1"}));
        QCOMPARE(rowsOf(failedModel), (QStringList{"F2"}));

        h.queue->enqueue({jobOf("C3", "c3.mov", JobStatus::completed, 20)}); // between C2 and C1
        QCOMPARE(completedInserted.count(), 1);
        QCOMPARE(completedInserted.front().at(1).toInt(), 1);
        QCOMPARE(rowsOf(completedModel), (QStringList{"C2", "C3", "C1"}));
        QCOMPARE(rowsOf(sorted), (QStringList{"C2", "C3", "C1"}));
        QCOMPARE(resets.count(), 0);
    }

    // Jobs added at the end of the queue join the Queue table as inserted rows, slice by slice and in
    // order, without a reset; a finished list hears nothing of them.
    void newJobsAreInsertedAtTheEndWithoutReset() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::pending), jobOf("D", "d.mov", JobStatus::completed, 1)});
        JobListSource source(*h.jobs, JobListSource::Scope::queue);
        JobTableModel model(source);
        JobListSource done(*h.jobs, JobListSource::Scope::completed);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy doneRearranged(&done, &CollectionDataSource::rowsRearranged);
        QSignalSpy doneUpdated(&done, &CollectionDataSource::rowsUpdated);
        std::vector<EncodeJob> added;
        const int count = int(QueueManager::defaultEnqueueSlice) + 50; // two turns of the main queue
        for (int i = 0; i < count; ++i) added.push_back(jobOf("N" + std::to_string(i), "n" + std::to_string(i) + ".mov", JobStatus::pending));
        QCOMPARE(h.queue->enqueue(added), int(QueueManager::defaultEnqueueSlice)); // the first turn joins at once
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), count + 1, test::workLimitMs);
        QCOMPARE(resets.count(), 0);
        QVERIFY(inserted.count() >= 2);
        int next = 1;
        for (const auto& signal : inserted) {
            QCOMPARE(signal.at(1).toInt(), next);
            next = signal.at(2).toInt() + 1;
        }
        QCOMPARE(next, count + 1);
        std::vector<std::string> rows;
        for (int row = 0; row < source.count(); ++row) rows.push_back(source.id(row));
        QCOMPARE(rows, queuedIds(*h.queue));
        QCOMPARE(model.data(model.index(count, 0), JobTableModel::IdRole).toString(), QString::fromStdString(added.back().id));
        QCOMPARE(doneRearranged.count() + doneUpdated.count(), 0);
        QCOMPARE(done.count(), 1);
    }

    // The rows a drag carries are job ids: the running job finishing during the drag shifts every
    // row, and the drop still moves the dragged job before the one it was dropped on.
    void dropMovesByIdWhenTheRunningJobLeaves() {
        JobsHarness h({jobOf("P1", "p1.mov", JobStatus::pending), jobOf("P2", "p2.mov", JobStatus::pending),
                       jobOf("P3", "p3.mov", JobStatus::pending), jobOf("P4", "p4.mov", JobStatus::pending)});
        JobListSource source(*h.jobs, JobListSource::Scope::queue);
        JobTableModel model(source);
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("P1"), test::workLimitMs);
        h.queue->pause();
        std::unique_ptr<QMimeData> dragged(model.mimeData({model.index(3, 0)})); // P4
        h.processor.end("P1", JobOutcome::failed("Stopped."));
        QTRY_COMPARE_WITH_TIMEOUT(source.count(), 3, test::workLimitMs);
        QVERIFY(model.dropMimeData(dragged.get(), Qt::MoveAction, source.rowOf("P2"), 0, {}) == false);
        QCOMPARE(queuedIds(*h.queue), (std::vector<std::string>{"P4", "P2", "P3"}));
    }

    // Finished lists show the newest first, whatever order the jobs were queued in.
    void finishedListsShowTheNewestFirst() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1), jobOf("C", "c.mov", JobStatus::completed, 3),
                       jobOf("B", "b.mov", JobStatus::completed, 2), jobOf("F", "f.mov", JobStatus::failed, 5)});
        JobListSource source(*h.jobs, JobListSource::Scope::completed);
        QStringList order;
        for (int row = 0; row < source.count(); ++row) order << QString::fromStdString(source.id(row));
        QCOMPARE(order, (QStringList{"C", "B", "A"}));
        h.queue->enqueue({jobOf("D", "d.mov", JobStatus::completed, 4)});
        QTRY_COMPARE_WITH_TIMEOUT(source.count(), 4, test::workLimitMs);
        QCOMPARE(QString::fromStdString(source.id(0)), QStringLiteral("D"));
    }

    // The Completed table shows the list's own order, newest first, and sorts by any column and back;
    // a job finishing later joins its top.
    void theCompletedTableSortsByItsColumnsAndBack() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1), jobOf("C", "c.mov", JobStatus::completed, 3),
                       jobOf("B", "b.mov", JobStatus::completed, 2)});
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window);
        JobTableView* table = screen.table();
        const auto shown = [table] {
            QStringList ids;
            for (int row = 0; row < table->model()->rowCount(); ++row)
                ids << table->model()->index(row, 0).data(JobTableModel::IdRole).toString();
            return ids;
        };
        const int finished = table->jobModel().columnOf(JobTableModel::Column::finished);
        const int name = table->jobModel().columnOf(JobTableModel::Column::name);
        QCOMPARE(shown(), (QStringList{"C", "B", "A"}));
        table->sortByColumn(finished, Qt::AscendingOrder);
        QCOMPARE(shown(), (QStringList{"A", "B", "C"}));
        table->sortByColumn(name, Qt::DescendingOrder);
        QCOMPARE(shown(), (QStringList{"C", "B", "A"}));
        table->sortByColumn(name, Qt::AscendingOrder);
        QCOMPARE(shown(), (QStringList{"A", "B", "C"}));
        table->sortByColumn(finished, Qt::DescendingOrder);
        h.queue->enqueue({jobOf("D", "d.mov", JobStatus::completed, 4), jobOf("E", "e.mov", JobStatus::completed, 0)});
        QTRY_COMPARE_WITH_TIMEOUT(shown(), (QStringList{"D", "C", "B", "A", "E"}), test::workLimitMs);
    }

    // Every sortable column of every finished table orders its rows by what it shows, both ways:
    // figures and dates by value, texts as the file manager orders names (letter case aside, numbers
    // by value), where the bytes of the texts would give another order. A, B and C finish in that
    // order from the newest, which is the list's own order.
    void everySortableColumnSortsByWhatItShows() {
        using C = JobTableModel::Column;
        using Scope = JobListSource::Scope;
        struct Case {
            const char* name;
            Scope scope;
            C column;
            std::function<void(EncodeJob& job, int which)> shape; // which: 0 for A, 1 for B, 2 for C
            QStringList ascending;
        };
        const auto named = [](EncodeJob& job, int which) {
            job.snapshot.filename = std::array{"IMG_2103.heic", "image-with-matte.jpg", "IMG_990.heic"}[which];
        };
        const auto figures = [](EncodeJob& job, int which) { // originals of 9 MB, 10 MB and 900 KB
            job.result.sourceSize = job.snapshot.sizeBytes = std::array<std::int64_t, 3>{9'000'000, 10'000'000, 900'000}[which];
        };
        const auto reasons = [](std::array<const char*, 3> texts) {
            return [texts](EncodeJob& job, int which) { job.run.error = texts[std::size_t(which)]; };
        };
        const std::vector<Case> cases{
            {"completed name", Scope::completed, C::name, named, {"B", "C", "A"}},
            {"failed name", Scope::failed, C::name, named, {"B", "C", "A"}},
            {"kept name", Scope::keptAsIs, C::name, named, {"B", "C", "A"}},
            {"quality", Scope::completed, C::quality,
             [](EncodeJob& job, int which) {
                 job.profile.qualityLevel = QualityLevel::high; // a fixed CRF of no preset: "CRF n"
                 job.profile.sdrCRF = job.profile.hdrCRF = std::array{23, 9, 51}[which];
             },
             {"B", "A", "C"}},
            {"original", Scope::completed, C::original, figures, {"C", "A", "B"}},
            {"kept size", Scope::keptAsIs, C::size, figures, {"C", "A", "B"}},
            {"compressed", Scope::completed, C::compressed,
             [](EncodeJob& job, int which) { job.result.outputSize = std::array<std::int64_t, 3>{2'000'000, 10'000'000, 300'000}[which]; },
             {"C", "A", "B"}},
            {"saved", Scope::completed, C::saved,
             [](EncodeJob& job, int which) {
                 job.result.outputSize = *job.result.sourceSize - std::array<std::int64_t, 3>{9'000'000, 10'000'000, 900'000}[which];
             },
             {"C", "A", "B"}},
            {"completed finished", Scope::completed, C::finished, {}, {"C", "B", "A"}},
            {"failed finished", Scope::failed, C::finished, {}, {"C", "B", "A"}},
            {"kept date", Scope::keptAsIs, C::finished, {}, {"C", "B", "A"}},
            {"original in the library", Scope::completed, C::originalInLibrary,
             [](EncodeJob& job, int which) {
                 if (which == 1) return; // a file: says nothing
                 job.kind = MediaKind::photo;
                 job.source = MediaSource::photos(job.id + "/L0/001");
                 if (which == 2) { // "In the library"; A's copy is not verified: "Kept"
                     job.result.importedAssetIdentifier = job.id + "-copy/L0/001";
                     job.result.importVerified = true;
                 }
             },
             {"B", "C", "A"}},
            {"failed why", Scope::failed, C::why, reasons({"Error 10 at the end.", "error 9 at the start.", "Disk full."}),
             {"C", "B", "A"}},
            // The short reason shows, without its "Kept as is: ".
            {"kept why", Scope::keptAsIs, C::why, reasons({"Kept as is: zebra stripes.", "Banana.", "Kept as is: apple."}),
             {"C", "B", "A"}},
        };
        for (const Case& c : cases) {
            std::vector<EncodeJob> jobs;
            for (int which = 0; which < 3; ++which) {
                const std::string id(1, char('A' + which));
                const JobStatus status = c.scope == Scope::failed     ? JobStatus::failed
                                         : c.scope == Scope::keptAsIs ? JobStatus::skipped
                                                                      : JobStatus::completed;
                auto job = jobOf(id, "clip.mov", status, 3 - which);
                if (c.shape) c.shape(job, which);
                jobs.push_back(std::move(job));
            }
            JobsHarness h(jobs);
            TableOf t(h, c.scope);
            const int column = t.model.columnOf(c.column);
            QVERIFY2(column >= 0, c.name);
            const auto shown = [&] {
                QStringList ids, texts;
                for (int row = 0; row < t.table.model()->rowCount(); ++row) {
                    ids << t.table.model()->index(row, 0).data(JobTableModel::IdRole).toString();
                    texts << t.table.model()->index(row, column).data().toString();
                }
                return std::pair{ids, texts};
            };
            QStringList descending = c.ascending;
            std::reverse(descending.begin(), descending.end());
            for (const auto& [order, expected] : {std::pair{Qt::AscendingOrder, c.ascending}, std::pair{Qt::DescendingOrder, descending}}) {
                t.table.sortByColumn(column, order);
                const auto [ids, texts] = shown();
                QVERIFY2(ids == expected, qPrintable(QStringLiteral("%1, %2: %3 (%4)")
                                                         .arg(c.name, order == Qt::AscendingOrder ? "ascending" : "descending",
                                                              ids.join(' '), texts.join(" | "))));
            }
        }
    }

    // A running job selected with others leaves "Remove from List" on (the queue keeps the running
    // one); running jobs alone turn it off.
    // The column says where the inspector says each original is, from the library when it can be
    // asked: a record of a move to Recently Deleted says nothing of its being emptied since.
    void theOriginalColumnFollowsTheLibraryAsTheInspectorDoes() {
        using Place = JobDetails::OriginalPlace;
        auto moved = deletable("M", "moved.heic", 1);
        moved.result.originalDeletedAt = jobTime(5);
        auto kept = deletable("D", "deletable.heic", 2);
        for (EncodeJob* job : {&moved, &kept}) job->options.importIntoPhotos = true;
        JobsHarness h({moved, kept});
        JobListSource source(*h.jobs, JobListSource::Scope::completed);
        JobTableModel model(source);
        const int column = model.columnOf(JobTableModel::Column::originalInLibrary);
        const auto cell = [&](const QString& id) {
            for (int row = 0; row < model.rowCount(); ++row)
                if (model.index(row, 0).data(JobTableModel::IdRole).toString() == id)
                    return model.index(row, column).data().toString();
            return QString("(no row)");
        };
        QCOMPARE(cell("M"), QStringLiteral("In Recently Deleted")); // no library to ask: the record
        QCOMPARE(cell("D"), QStringLiteral("In the library"));

        std::map<std::string, std::optional<Place>> library = {{"M", Place{Place::Kind::removed}}, {"D", Place{}}};
        int reads = 0;
        model.setOriginalPlaceReader([&](const EncodeJob& job) {
            ++reads;
            return library.at(job.id);
        });
        QCOMPARE(cell("M"), QStringLiteral("Removed from the library"));
        QCOMPARE(cell("D"), QStringLiteral("In the library"));
        for (const auto& job : h.queue->jobs()) {
            const auto rows = JobDetails::resultRows(job, JobResultCopy{JobResultCopy::Photos{job.id + "-copy"}}, library.at(job.id));
            const auto original = std::find_if(rows.begin(), rows.end(), [](const InfoRow& row) { return row.label == "Original"; });
            QVERIFY(original != rows.end());
            QCOMPARE(cell(QString::fromStdString(job.id)), QString::fromStdString(original->value));
        }
        const int readsBefore = reads;
        QCOMPARE(cell("M"), QStringLiteral("Removed from the library"));
        QCOMPARE(reads, readsBefore); // held until the library changes

        library["D"] = Place{Place::Kind::inRecentlyDeleted, jobTime(9)};
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.forgetOriginalPlaces();
        QVERIFY(!changed.isEmpty());
        QCOMPARE(cell("D"), QStringLiteral("In Recently Deleted"));
        library["M"] = std::nullopt; // the library closed: the record again, read anew once it opens
        model.forgetOriginalPlaces();
        QCOMPARE(cell("M"), QStringLiteral("In Recently Deleted"));
        library["M"] = Place{Place::Kind::removed};
        QCOMPARE(cell("M"), QStringLiteral("Removed from the library"));
    }

    void removeFromListStaysOnBesideARunningJob() {
        JobsHarness h({jobOf("R", "r.mov", JobStatus::pending), jobOf("P", "p.mov", JobStatus::pending)});
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("R"), test::workLimitMs);
        h.queue->pause();
        JobInspector inspector(SidebarSection::queue, h.context, h.window);
        auto removeButton = [&]() -> QPushButton* {
            for (auto* button : inspector.findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Remove from List")) return button;
            return nullptr;
        };
        h.window.setSelection(SidebarSection::queue, {"R", "P"});
        QTRY_VERIFY_WITH_TIMEOUT(inspector.texts().contains(QStringLiteral("2 jobs selected")), test::workLimitMs);
        QVERIFY(removeButton());
        QVERIFY(removeButton()->isEnabled());
        h.window.setSelection(SidebarSection::queue, {"R"});
        QTRY_VERIFY_WITH_TIMEOUT(!inspector.texts().contains(QStringLiteral("2 jobs selected")), test::workLimitMs);
        QVERIFY(removeButton());
        QVERIFY(!removeButton()->isEnabled());
    }

    // Until its picture comes, a job's inspector shows the symbol of its kind: a photo is no film.
    void aJobsPictureWaitsWithTheSymbolOfItsKind() {
        JobsHarness h({jobOf("P", "IMG_1.HEIC", JobStatus::pending, 0, MediaKind::photo),
                       jobOf("L", "IMG_2.HEIC", JobStatus::pending, 0, MediaKind::livePhoto),
                       jobOf("V", "clip.mov", JobStatus::pending)});
        test::ScriptedThumbnails thumbnails;
        JobInspector inspector(SidebarSection::queue, h.context, h.window, &thumbnails);
        for (const auto& [id, symbol] : {std::pair<std::string, QString>{"P", "photo"}, {"L", "livephoto"}, {"V", "film"}}) {
            const MediaSource source = h.queue->jobs()[*h.queue->position(id)].thumbnailSource();
            h.window.setSelection(SidebarSection::queue, {id});
            QTRY_VERIFY2_WITH_TIMEOUT(
                [&] {
                    for (auto* view : inspector.findChildren<ThumbnailView*>())
                        if (view->source() == source && view->symbol() == symbol) return true;
                    return false;
                }(),
                id.c_str(), test::workLimitMs);
        }
    }

    // A completed photo's inspector shows the picture its row shows, for every shape of photo, also
    // once the original has left the library and the picture the row drew of it is all there is.
    void theInspectorShowsThePictureItsRowShows() {
        namespace fs = std::filesystem;
        const fs::path media = test::sharedDir() / "fixtures";
        const fs::path jpeg = media / "jpeg/IMG_1064.jpeg", dng = media / "dng/IMG_1361.dng",
                       still = media / "live_photo/train.jpg", motion = media / "live_photo/train.mov",
                       raw = media / "dng/colorchart.dng";
        for (const auto& file : {jpeg, dng, still, motion, raw})
            if (!fs::exists(file)) QSKIP(qPrintable("The shared fixture " + QString::fromStdString(file.string()) + " is not here."));
        QTemporaryDir folder;
        auto library = photos::PhotoLibrary::create(fs::path(folder.path().toStdString()) / "Library");
        namespace R = photos::ResourceType;
        const std::string plain = test::addAsset(*library, {{R::photo, jpeg}});
        const std::string pair = test::addAsset(*library, {{R::photo, jpeg}, {R::alternatePhoto, dng}});
        const std::string live =
            test::addAsset(*library, {{R::photo, still}, {R::alternatePhoto, raw}, {R::pairedVideo, motion}});
        const auto photoJob = [](const std::string& id, const std::string& asset, const char* name, int minute, MediaKind kind) {
            auto job = deletable(id, name, minute);
            job.kind = kind;
            job.source = MediaSource::photos(asset);
            return job;
        };
        auto again = photoJob("AGAIN", plain, "IMG_1064.jpeg", 4, MediaKind::photo); // a Compress Again run: its copy stays in Compressed
        again.result.importedAssetIdentifier.reset();
        again.result.importVerified.reset();
        again.result.outputPath = "/compressed/IMG_1064 2.heic";
        JobsHarness h({photoJob("PLAIN", plain, "IMG_1064.jpeg", 1, MediaKind::photo),
                       photoJob("PAIR", pair, "IMG_1064.jpeg", 2, MediaKind::photo),
                       photoJob("LIVE", live, "train.jpg", 3, MediaKind::livePhoto), again});
        ThumbnailMaker maker(nullptr, ThumbnailMaker::localFilesOf(library));
        const auto service = [&] { // the program's pictures, over this library
            return std::make_unique<ThumbnailService>(std::make_shared<ThumbnailProvider>(
                h.main, [&maker](const MediaSource& source, int side, const std::string& key, std::stop_token stop) {
                    return maker.make(source, side, key, stop);
                }));
        };
        const auto rowPictures = service();
        ThumbnailService& pictures = *rowPictures;
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window, &pictures);
        screen.setGrid(false);
        screen.resize(1200, 600);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        const std::vector<std::string> ids{"PLAIN", "PAIR", "LIVE", "AGAIN"};
        const auto sourceOf = [&](const std::string& id) { return h.queue->jobs()[*h.queue->position(id)].thumbnailSource(); };
        for (const auto& id : ids) // the rows draw their pictures
            QTRY_VERIFY2_WITH_TIMEOUT(!pictures.cached(sourceOf(id), ThumbnailProvider::listRowSide).isNull(), id.c_str(),
                                      test::workLimitMs);
        const auto inspected = [&](const std::string& id, ThumbnailService& source) {
            h.window.setSelection(SidebarSection::completed, {id});
            JobInspector inspector(SidebarSection::completed, h.context, h.window, &source);
            // Every picture asked for came or was refused, and what the view asked next came too.
            for (int turn = 0; turn < 3; ++turn) {
                if (!QTest::qWaitFor([&] { return source.provider().generationsInFlight() == 0; }, test::workLimitMs)) return false;
                QCoreApplication::processEvents();
            }
            for (auto* view : inspector.findChildren<ThumbnailView*>())
                if (view->source() == sourceOf(id)) return !view->image().isNull();
            return false;
        };
        // Each shape's full-size picture is made from its files (a cache of its own: the rows' holds
        // none of that size).
        const auto fresh = service();
        for (const auto& id : ids) QVERIFY2(inspected(id, *fresh), id.c_str());

        // The originals leave the library: the rows keep the pictures they drew, and the inspectors
        // show those.
        library->performChanges([&](photos::LibraryChanges& changes) { changes.deleteAssets({plain, pair, live}); });
        QCOMPARE(library->purgeRecentlyDeleted(std::chrono::seconds(0)), 3);
        for (const auto& id : ids) QVERIFY2(inspected(id, pictures), (id + " shows no picture with its original gone").c_str());
    }

    // A progress tick of the one running job shown moves its bar and stage in place: nothing of the
    // column is made again, so its scroll place and open sections stay.
    void aProgressTickRebuildsNothingOfTheInspector() {
        JobsHarness h({jobOf("R", "r.mov", JobStatus::pending)});
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("R"), test::workLimitMs);
        h.window.setSelection(SidebarSection::queue, {"R"});
        JobInspector inspector(SidebarSection::queue, h.context, h.window);
        inspector.resize(340, 700);
        inspector.show();
        auto barAt = [&](double fraction) {
            for (auto* bar : inspector.findChildren<RowProgressBar*>())
                if (bar->fraction() == fraction) return true;
            return false;
        };
        // Whatever the start of the run still rebuilds is done once the first tick shows.
        h.processor.progress("R", 0.2, "Reading");
        QTRY_VERIFY_WITH_TIMEOUT(barAt(0.2), test::workLimitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto before = inspector.findChildren<QWidget*>();
        std::vector<QPointer<QWidget>> parts(before.begin(), before.end());

        h.processor.progress("R", 0.4, "Encoding video");
        QTRY_VERIFY_WITH_TIMEOUT(barAt(0.4), test::workLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(inspector.texts().contains(QStringLiteral("Encoding video")), test::workLimitMs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& part : parts) QVERIFY2(part, "a part of the column was destroyed");
        QCOMPARE(inspector.findChildren<QWidget*>().size(), before.size());
    }

    // Removing a selected job leaves the selection, so the originals bar still offers the others.
    void removedJobsLeaveTheSelection() {
        JobsHarness h({deletable("A", "a.heic", 2), deletable("B", "b.heic", 1)});
        h.window.setSelection(SidebarSection::completed, {"A", "B"});
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window);
        QCOMPARE(screen.originalsText()->text(), QStringLiteral("2 selected originals can leave the library"));
        h.queue->remove({"A", "B"});
        QCOMPARE(h.window.selection(SidebarSection::completed), WindowState::Selection{});
        QVERIFY(screen.showsEmptyState());

        JobsHarness again({deletable("A", "a.heic", 2), deletable("B", "b.heic", 1), jobOf("F", "f.mov", JobStatus::failed)});
        again.window.setSelection(SidebarSection::completed, {"B"});
        JobListScreen kept(JobListScreen::Scope::completed, again.context, again.window);
        again.queue->remove({"B"});
        QCOMPARE(again.window.selection(SidebarSection::completed), WindowState::Selection{});
        QVERIFY(kept.originalsBar()->parentWidget()->isVisibleTo(&kept));
        QCOMPARE(kept.originalsText()->text(), QStringLiteral("1 original can leave the library"));
    }

    // Once originals went, the bar says what went in place of its offer, until the next request.
    void theOriginalsBarConfirmsAMove() {
        JobsHarness h({deletable("A", "a.heic", 2)});
        ModelHarness beside; // a model of its own, for what the screen asks of it
        AppModel& model = *beside.model;
        h.context.model = &model;
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window);
        QCOMPARE(screen.originalsText()->text(), QStringLiteral("1 original can leave the library"));

        h.queue->markOriginalsDeleted({"A"}, std::chrono::system_clock::now());
        model.originalsDeletion().moved.emit(DeletionSummary{DeletionSummary::Kind::originals, 1, 0, 80'200'000});
        QVERIFY(screen.originalsBar()->parentWidget()->isVisibleTo(&screen));
        QCOMPARE(screen.originalsText()->text(), QStringLiteral("Moved 1 original \u00b7 80.2 MB"));
        QVERIFY(!screen.originalsButton()->isVisibleTo(&screen));

        screen.askToDeleteOriginals({"A"}); // nothing left to move: the note goes with the request
        QVERIFY(!screen.originalsBar()->parentWidget()->isVisibleTo(&screen));
    }

    // A move at the end of a run asks nothing first: the files it sent to Recently Deleted that no copy
    // carries and Originals does not keep are named in the bar, beside its offer of other originals too.
    void theOriginalsBarNamesTheFilesAMoveLetGoUnkept() {
        JobsHarness h({deletable("A", "a.heic", 2), deletable("B", "b.heic", 1)});
        ModelHarness beside;
        AppModel& model = *beside.model;
        h.context.model = &model;
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window);
        const QString named = QStringLiteral("No copy carries A.DNG, and Originals does not keep it: it is gone for good "
                                             "once it leaves Recently Deleted.");

        h.queue->markOriginalsDeleted({"A"}, std::chrono::system_clock::now());
        model.originalsDeletion().moved.emit(DeletionSummary{DeletionSummary::Kind::originals, 1, 0, 8'000'000, {"A.DNG"}});
        QCOMPARE(screen.originalsText()->text(), named + QStringLiteral(" 1 original can leave the library"));

        h.queue->markOriginalsDeleted({"B"}, std::chrono::system_clock::now());
        model.originalsDeletion().moved.emit(DeletionSummary{DeletionSummary::Kind::originals, 1, 0, 8'000'000, {"A.DNG"}});
        QCOMPARE(screen.originalsText()->text(), QStringLiteral("Moved 1 original \u00b7 8 MB. ") + named);
    }

    // "Open in Viewer" is answered by the job list on screen alone: a hidden list's selection opens
    // nothing, and the shown one opens its own.
    void onlyTheShownJobListOpensItsSelection() {
        JobsHarness h({jobOf("C", "c.mov", JobStatus::completed, 1), jobOf("F", "f.mov", JobStatus::failed, 2)});
        ModelHarness beside; // a model of its own, for the viewer
        h.context.model = beside.model.get();
        JobListScreen completed(JobListScreen::Scope::completed, h.context, h.window);
        JobListScreen failed(JobListScreen::Scope::failed, h.context, h.window);
        ViewerModel& viewer = h.window.viewer();
        viewer.setModel(beside.model.get());
        viewer.setSection(SidebarSection::failed);
        h.window.setSelection(SidebarSection::completed, {"C"});
        failed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&failed));
        viewer.openSelection();
        QVERIFY2(!viewer.isOpen(), "the hidden Completed list opened its selection");
        h.window.setSelection(SidebarSection::failed, {"F"});
        viewer.openSelection();
        QVERIFY(viewer.isOpen());
        QCOMPARE(viewer.controller()->current(), MediaSource::file("/media/f.mov"));
        viewer.close(ViewerModel::Reveal::no);
    }

    // Jobs joining a table sorted by a text column take their places by that text: the rows they
    // shift keep their own keys.
    void jobsJoinATableSortedByNameInPlace() {
        JobsHarness h({jobOf("A", "IMG_10.heic", JobStatus::completed, 1), jobOf("B", "img_30.heic", JobStatus::completed, 2)});
        TableOf t(h, JobListSource::Scope::completed);
        t.table.sortByColumn(t.model.columnOf(JobTableModel::Column::name), Qt::AscendingOrder);
        const auto shown = [&] {
            QStringList names;
            for (int row = 0; row < t.table.model()->rowCount(); ++row) names << t.table.model()->index(row, 0).data().toString();
            return names;
        };
        QCOMPARE(shown(), (QStringList{"IMG_10.heic", "img_30.heic"}));
        // Newest first in the list: each joins its top and moves every row below it.
        h.queue->enqueue({jobOf("C", "IMG_20.heic", JobStatus::completed, 3)});
        QTRY_COMPARE_WITH_TIMEOUT(t.table.model()->rowCount(), 3, test::workLimitMs);
        h.queue->enqueue({jobOf("D", "img_9.heic", JobStatus::completed, 4), jobOf("E", "IMG_40.heic", JobStatus::completed, 5)});
        QTRY_COMPARE_WITH_TIMEOUT(t.table.model()->rowCount(), 5, test::workLimitMs);
        QCOMPARE(shown(), (QStringList{"img_9.heic", "IMG_10.heic", "IMG_20.heic", "img_30.heic", "IMG_40.heic"}));
        h.queue->remove({"A"});
        QCOMPARE(shown(), (QStringList{"img_9.heic", "IMG_20.heic", "img_30.heic", "IMG_40.heic"}));
    }

    // In a sorted table the preview's Next and Previous step through the rows as they are shown, and
    // a step selects the row it shows.
    void thePreviewStepsThroughTheRowsAsShown() {
        JobsHarness h({jobOf("X", "IMG_10.mov", JobStatus::failed, 3), jobOf("Y", "img_9.mov", JobStatus::failed, 1),
                       jobOf("Z", "IMG_2.mov", JobStatus::failed, 2)});
        ModelHarness beside; // a model of its own, for the viewer
        h.context.model = beside.model.get();
        JobListScreen screen(JobListScreen::Scope::failed, h.context, h.window);
        screen.setGrid(false);
        JobTableView* table = screen.table();
        // Shown X, Y, Z; the list's own order is X, Z, Y.
        table->sortByColumn(table->jobModel().columnOf(JobTableModel::Column::name), Qt::DescendingOrder);
        ViewerModel& viewer = h.window.viewer();
        viewer.setModel(beside.model.get());
        viewer.setSection(SidebarSection::failed);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        h.window.setSelection(SidebarSection::failed, {"X"});
        viewer.openSelection();
        QVERIFY(viewer.isOpen());
        const auto file = [](const char* name) { return MediaSource::file(std::string("/media/") + name); };
        auto& navigator = beside.model->previewNavigator();
        const std::vector<std::pair<const char*, const char*>> steps{{"IMG_10.mov", "img_9.mov"}, {"img_9.mov", "IMG_2.mov"}};
        for (const auto& [from, to] : steps) {
            const auto next = navigator.neighbour(file(from).itemKey(), 1);
            QVERIFY2(next && next->source == file(to), from);
            const auto previous = navigator.neighbour(file(to).itemKey(), -1);
            QVERIFY2(previous && previous->source == file(from), to);
        }
        QVERIFY(!navigator.hasNeighbour(file("IMG_2.mov").itemKey(), 1));
        QCOMPARE(navigator.position(file("img_9.mov").itemKey())->position, 1);
        navigator.show(file("img_9.mov").itemKey());
        QCOMPARE(h.window.selection(SidebarSection::failed), WindowState::Selection{"Y"});
        viewer.close(ViewerModel::Reveal::no);
    }

    // Where the header's row cannot hold the saved figure and the buttons, the buttons move below the
    // figure: neither is cut.
    void theCompletedHeadlineMovesItsButtonsBelowRatherThanCutting() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1)});
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window);
        auto* summary = screen.findChild<SavedSummary*>();
        auto* amount = screen.findChild<SavedAmount*>();
        QVERIFY(summary && amount);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        for (const int width : {1400, 520}) {
            screen.resize(width, 600);
            QTRY_COMPARE_WITH_TIMEOUT(summary->trailingWrapped(), width < 1000, test::workLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(amount->width() >= amount->sizeHint().width(), test::workLimitMs);
            for (auto* button : summary->findChildren<QPushButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
        // The Kept As Is and Failed screens' title row does the same.
        JobsHarness kept({jobOf("K", "k.mov", JobStatus::skipped, 1)});
        JobListScreen keptScreen(JobListScreen::Scope::keptAsIs, kept.context, kept.window);
        auto* row = keptScreen.findChild<TitleRow*>();
        QVERIFY(row);
        keptScreen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&keptScreen));
        for (const int width : {1400, 440}) {
            keptScreen.resize(width, 600);
            QTRY_COMPARE_WITH_TIMEOUT(row->trailingWrapped(), width < 1000, 5000);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (auto* label : row->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty())
                    QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
            for (auto* button : row->findChildren<QPushButton*>())
                if (button->isVisible() && !button->text().isEmpty())
                    QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        }
    }

    // Every figure of the finished and waiting lists fits its column, at the usual font and at a
    // larger one: the width comes from the font, not from a count of pixels.
    void figureColumnsHoldTheirTextsAtALargerFont() {
        auto big = jobOf("A", "a.mov", JobStatus::completed, 1);
        big.result.sourceSize = 888'888'888'888;
        big.result.outputSize = 88'888'888;
        auto small = jobOf("B", "b.mov", JobStatus::completed, 2);
        small.result.sourceSize = 48'000;
        small.result.outputSize = 47'000;
        JobsHarness h({big, small, jobOf("F", "f.mov", JobStatus::failed, 3), jobOf("K", "k.mov", JobStatus::skipped, 4),
                       jobOf("Q", "q.mov", JobStatus::pending)});
        using C = JobTableModel::Column;
        const std::set<C> figures = {C::size, C::original, C::compressed, C::saved, C::finished};
        for (const auto scope : {JobListSource::Scope::completed, JobListSource::Scope::failed,
                                 JobListSource::Scope::keptAsIs, JobListSource::Scope::queue}) {
            TableOf shown(h, scope);
            auto& [source, model, host, commands, table] = shown;
            QVERIFY(table.model()->rowCount() > 0);
            for (const double scale : {1.0, 1.5, 2.0}) {
                const QFont font = scaledFont(QApplication::font(), scale);
                table.setFont(font);
                const QFontMetrics metrics(font);
                for (int column = 0; column < int(model.columns().size()); ++column) {
                    if (!figures.count(model.columns()[std::size_t(column)])) continue;
                    const QString title = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
                    for (int row = 0; row < table.model()->rowCount(); ++row) {
                        const QString text = table.model()->index(row, column).data().toString();
                        QVERIFY2(table.columnWidth(column) >= metrics.horizontalAdvance(text) + 6,
                                 qPrintable(QStringLiteral("%1 \u201C%2\u201D in %3 px at %4\u00d7")
                                                .arg(title, text).arg(table.columnWidth(column)).arg(scale)));
                    }
                    QVERIFY2(table.columnWidth(column) >= table.horizontalHeader()->sectionSizeHint(column), qPrintable(title));
                }
            }
        }
        // The Completed and Queue tables' name takes the room the figures leave: a wide table shows
        // every column without scrolling sideways, a narrow one keeps the name readable and scrolls
        // instead.
        for (const auto scope : {JobListSource::Scope::completed, JobListSource::Scope::queue}) {
            TableOf shown(h, scope);
            auto& [source, model, host, commands, table] = shown;
            table.show();
            QVERIFY(QTest::qWaitForWindowExposed(&table));
            const int last = int(model.columns().size()) - 1, name = model.columnOf(C::name);
            const auto end = [&] { return table.columnViewportPosition(last) + table.columnWidth(last); };
            const QFont normal = table.font();
            for (const double scale : {1.0, 1.5}) {
                const QFont font = scaledFont(normal, scale);
                table.setFont(font);
                // A camera's name of a dozen letters stays whole beside the picture and a notes mark, and
                // in the queue a running job's stage beside the shortest bar.
                const int least = scope == JobListSource::Scope::queue
                                      ? JobItemDelegate::stageCellWidth(font, QStringLiteral("Compressing to HEIC"))
                                      : JobItemDelegate::nameCellWidth(font, scope, QStringLiteral("IMG_2001.MOV"));
                table.resize(1400, 400);
                QTRY_COMPARE_WITH_TIMEOUT(end(), table.viewport()->width(), test::workLimitMs);
                QVERIFY(table.columnWidth(name) > least);
                table.resize(420, 400);
                // The name column refits as the viewport's resize arrives.
                QTRY_VERIFY_WITH_TIMEOUT(table.viewport()->width() <= 420, test::workLimitMs);
                QVERIFY(end() > table.viewport()->width());
                QVERIFY2(table.columnWidth(name) >= least, qPrintable(QStringLiteral("%1 < %2 at %3\u00d7").arg(table.columnWidth(name)).arg(least).arg(scale)));
            }
        }
    }

    // The figure columns are as wide as the figures the list has, not the largest a file could have:
    // a window of the usual width leaves a clip's name of a score of letters whole, and a larger
    // figure arriving widens its column.
    void theCompletedNameShowsWholeBesideTheFiguresItHas() {
        auto clip = jobOf("D", "dolbyVision-hdr.MOV", JobStatus::completed, 1);
        clip.result.sourceSize = 65'000;
        clip.result.outputSize = 39'000;
        JobsHarness h({clip, jobOf("T", "train.mov", JobStatus::completed, 2)});
        TableOf shown(h, JobListSource::Scope::completed);
        auto& [source, model, host, commands, table] = shown;
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const int name = model.columnOf(JobTableModel::Column::name);
        const auto columnsWidth = [&] {
            int sum = 0;
            for (int column = 0; column < model.columnCount(); ++column) sum += table.columnWidth(column);
            return sum;
        };
        const QFont normal = table.font();
        for (const double scale : {1.0, 1.25, 1.5}) {
            const QFont font = scaledFont(normal, scale);
            table.setFont(font);
            table.resize(int(1000 * scale), 400);
            QTRY_VERIFY_WITH_TIMEOUT(table.viewport()->width() <= int(1000 * scale), test::workLimitMs);
            const QString at = QStringLiteral(" at %1\u00d7").arg(scale);
            QVERIFY2(table.columnWidth(name) >= JobItemDelegate::nameCellWidth(font, JobListSource::Scope::completed,
                                                                               QStringLiteral("dolbyVision-hdr.MOV")),
                     qPrintable(QString::number(table.columnWidth(name)) + at));
            QVERIFY2(columnsWidth() <= table.viewport()->width(), qPrintable("sideways" + at));
            // A pane narrower than the figures and that name (the usual window with the inspector open)
            // keeps the name whole and scrolls sideways instead.
            table.resize(int(700 * scale), 400);
            QTRY_VERIFY_WITH_TIMEOUT(table.viewport()->width() <= int(700 * scale), test::workLimitMs);
            QVERIFY2(table.columnWidth(name) >= JobItemDelegate::nameCellWidth(font, JobListSource::Scope::completed,
                                                                               QStringLiteral("dolbyVision-hdr.MOV")),
                     qPrintable(QString::number(table.columnWidth(name)) + " narrow" + at));
            QVERIFY2(columnsWidth() > table.viewport()->width(), qPrintable("not sideways" + at));
        }
        table.setFont(normal);
        table.resize(700, 400);
        // A name longer than a score of letters is kept whole only up to its twentieth letter.
        const QString endless = QStringLiteral("a-clip-whose-name-runs-on-and-on-and-on.mov");
        const int rows = table.model()->rowCount();
        h.queue->enqueue({jobOf("E", endless.toStdString(), JobStatus::completed, 4)});
        QTRY_COMPARE_WITH_TIMEOUT(table.model()->rowCount(), rows + 1, test::workLimitMs);
        QVERIFY(table.columnWidth(name) >= JobItemDelegate::nameCellWidth(normal, JobListSource::Scope::completed, endless.left(20)));
        QVERIFY(table.columnWidth(name) < JobItemDelegate::nameCellWidth(normal, JobListSource::Scope::completed, endless.left(24)));
        // Each quality's chip shows whole in the application's larger font.
        const int quality = model.columnOf(JobTableModel::Column::quality);
        const QFont application = QApplication::font();
        QApplication::setFont(scaledFont(application, 1.5));
        table.setFont(scaledFont(normal, 1.5));
        for (int row = 0; row < table.model()->rowCount(); ++row) {
            const QString title = table.model()->index(row, quality).data().toString();
            QVERIFY2(table.columnWidth(quality) >= JobItemDelegate::qualityCellWidth(title), qPrintable(title));
        }
        QApplication::setFont(application);
        // Small figures in a small font leave each figure column its least width.
        QFont tiny = normal;
        tiny.setPixelSize(5);
        table.setFont(tiny);
        using C = JobTableModel::Column;
        for (const auto& [column, least] : {std::pair{C::original, 70}, {C::compressed, 80}, {C::saved, 110},
                                            {C::finished, 90}, {C::originalInLibrary, 120}})
            QVERIFY2(table.columnWidth(model.columnOf(column)) >= least, qPrintable(JobTableModel::title(column)));
        table.setFont(normal);
        // Sorting by a figure makes room for its arrow beside its title.
        const int compressed = model.columnOf(JobTableModel::Column::compressed);
        const int unsorted = table.columnWidth(compressed);
        table.sortByColumn(compressed, Qt::AscendingOrder);
        QVERIFY(table.columnWidth(compressed) > unsorted);
        QCOMPARE(table.columnWidth(compressed), table.horizontalHeader()->sectionSizeHint(compressed));
        auto big = jobOf("B", "big.mov", JobStatus::completed, 3);
        big.result.sourceSize = 88'888'888'888;
        h.queue->enqueue({big});
        const int original = model.columnOf(JobTableModel::Column::original);
        const QString text = qs(Format::bytes(big.result.sourceSize));
        QTRY_VERIFY_WITH_TIMEOUT(table.columnWidth(original) >= table.fontMetrics().horizontalAdvance(text) + 6, test::workLimitMs);
    }

    // A running job's stage ("Compressing to HEIC") keeps its words whole beside the progress bar
    // wherever the line has room for both, as in a narrow window at a large scale; the bar gives way
    // first, and stays a bar.
    void aRunningJobsStageKeepsItsWordsBesideTheBar() {
        QFont font;
        font.setPixelSize(20); // a 13-pixel font at 1.5 times
        const int stage = QFontMetrics(font).horizontalAdvance(QStringLiteral("Compressing to HEIC"));
        const struct {
            int line;
            int bar;
        } cases[] = {{stage + 600, 220}, {stage + 200, 192}, {stage + 100, 92}, {stage + 20, 48}, {60, 20}};
        for (const auto& c : cases) {
            const int bar = JobItemDelegate::progressBarWidth(c.line, stage);
            QCOMPARE(bar, c.bar);
            if (c.line >= stage + JobItemDelegate::stageGap + 48) QVERIFY(bar + JobItemDelegate::stageGap + stage <= c.line);
        }
    }

    // A queue row's second line (a running job's stage, the interruption note) and its state's label
    // are never shortened: at every scale, wide or narrow, the name and status cells hold them whole.
    void queueRowsHoldTheirStageNoteAndStatusWhole() {
        auto interrupted = jobOf("I", "i.mov", JobStatus::pending);
        interrupted.run.wasInterrupted = true;
        JobsHarness h({jobOf("R", "r.mov", JobStatus::pending), interrupted, jobOf("C", "c.mov", JobStatus::cancelled, 1)});
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("R"), test::workLimitMs);
        h.queue->pause();
        TableOf shown(h, JobListSource::Scope::queue);
        auto& [source, model, host, commands, table] = shown;
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // A stage longer than any the name column was first fitted for, at the widest percentage.
        const QString stage = QStringLiteral("Copying the photo and its edits from the library");
        h.processor.progress("R", 1.0, stage.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(model.data(model.index(0, 0), JobTableModel::StageRole).toString(), stage, test::workLimitMs);
        QCOMPARE(model.data(model.index(1, 0), JobTableModel::NoteRole).toString(), JobTableModel::interruptedNote());
        const int name = model.columnOf(JobTableModel::Column::name), status = model.columnOf(JobTableModel::Column::status);
        const QFont normal = table.font();
        for (const double scale : {1.0, 1.25, 1.5}) {
            const QFont font = scaledFont(normal, scale);
            table.setFont(font);
            const QFontMetricsF metrics(font);
            for (const int width : {1400, 420}) {
                table.resize(width, 400);
                QTRY_VERIFY_WITH_TIMEOUT(table.viewport()->width() <= width, test::workLimitMs);
                const QString at = QStringLiteral(" at %1\u00d7, %2 px").arg(scale).arg(width);
                QVERIFY2(table.columnWidth(name) >= JobItemDelegate::stageCellWidth(font, stage), qPrintable("stage" + at));
                QVERIFY2(table.columnWidth(name) >= JobItemDelegate::nameCellWidth(font, JobListSource::Scope::queue,
                                                                                   JobTableModel::interruptedNote()),
                         qPrintable("note" + at));
                // A label after its symbol (a line high) or after the running job's bar, inside the
                // cell's margins.
                for (int row = 0; row < model.rowCount(); ++row) {
                    const EncodeJob& job = source.job(row);
                    const auto kind = JobItemDelegate::statusKind(job.run.status, job.run.progress);
                    const QString label = StatusLabel::text(kind);
                    const double needed = kind.value == StatusLabelKind::Case::encoding
                                              ? 50 + QFontMetricsF(Figures::font(font)).horizontalAdvance(label)
                                              : metrics.height() + 4 + metrics.horizontalAdvance(label);
                    QVERIFY2(table.columnWidth(status) >= needed + 10, qPrintable(label + at));
                }
            }
        }
        // A report of a sentence is shortened instead: a wide table still shows every column.
        table.setFont(normal);
        h.processor.progress("R", 0.5, "Using libx265 instead of Hardware (VAAPI): the device could not open the "
                                       "encoder for this size, so the copy is made on the processor, which takes longer "
                                       "but keeps the same quality.");
        QTRY_VERIFY_WITH_TIMEOUT(model.data(model.index(0, 0), JobTableModel::StageRole).toString().startsWith("Using"),
                                 test::workLimitMs);
        table.resize(1400, 400);
        QTRY_VERIFY_WITH_TIMEOUT(table.viewport()->width() <= 1400, test::workLimitMs);
        int columns = 0;
        for (int column = 0; column < model.columnCount(); ++column) columns += table.columnWidth(column);
        QCOMPARE(columns, table.viewport()->width());
        h.queue->cancel({"R"});
    }

    // Long names and paths without spaces wrap inside the inspector's column at any width: nothing
    // reaches past the column's right edge.
    void theInspectorKeepsLongNamesInsideItsColumn() {
        const std::string longName(90, 'x');
        auto job = jobOf("L", "Holiday_" + longName + "_final.mov", JobStatus::completed, 1);
        job.result.outputPath = "/home/someone/Videos/Pressbloom/Compressed/2026/December/" + longName + "__Pressbloom.mov";
        job.result.warnings = {"Kept the " + longName + " track as it is."};
        JobsHarness h({job});
        h.window.setSelection(SidebarSection::completed, {"L"});
        JobInspector inspector(SidebarSection::completed, h.context, h.window);
        for (int width : {280, 340, 520}) {
            inspector.resize(width, 700);
            inspector.show();
            QVERIFY(QTest::qWaitForWindowExposed(&inspector));
            QTest::qWait(20);
            auto* scroll = inspector.findChild<QScrollArea*>();
            QVERIFY(scroll);
            QTRY_VERIFY2_WITH_TIMEOUT(scroll->widget()->width() <= scroll->viewport()->width(),
                         qPrintable(QStringLiteral("content %1 wide in a %2 column").arg(scroll->widget()->width()).arg(width)), test::workLimitMs);
        }
    }

    // A single job's Details is a collapsible section of the column, as the other inspectors' are:
    // closed at first, its rows made when it opens.
    void aJobsDetailsIsACollapsibleSection() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1)});
        h.window.setSelection(SidebarSection::completed, {"A"});
        JobInspector inspector(SidebarSection::completed, h.context, h.window);
        inspector.resize(340, 700);
        inspector.show();
        QTRY_COMPARE_WITH_TIMEOUT(inspector.findChildren<InspectorSection*>().size(), qsizetype(1), test::workLimitMs);
        auto* details = inspector.findChildren<InspectorSection*>().front();
        QVERIFY(!details->isExpanded());
        QVERIFY(!details->content());
        details->header()->click();
        QVERIFY(details->isExpanded());
        QVERIFY(details->content() && details->content()->isVisible());
        QVERIFY(!details->content()->findChildren<QLabel*>().isEmpty());
    }

    // Esc clears the selection of a job list, table or tiles. A row that is not selected never shows
    // the focus frame, though the first row takes the current place when the table takes the focus.
    void escClearsTheSelectionAndOnlyASelectedRowShowsTheFocus() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1), jobOf("B", "b.mov", JobStatus::completed, 2)});
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window);
        screen.resize(800, 400);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        for (bool grid : {false, true}) {
            screen.setGrid(grid);
            h.window.setSelection(SidebarSection::completed, {"A"});
            QWidget* list = grid ? static_cast<QWidget*>(screen.grid()) : screen.table();
            QTest::keyClick(list, Qt::Key_Escape);
            QVERIFY2(h.window.selection(SidebarSection::completed).empty(), grid ? "tiles" : "table");
        }
        JobTableView* table = screen.table();
        for (int column = 0; column < table->model()->columnCount(); ++column) {
            const auto drawn = [&](QStyle::State state) {
                QStyleOptionViewItem option;
                option.initFrom(table);
                option.rect = QRect(0, 0, 160, 40);
                option.state = QStyle::State_Enabled | QStyle::State_Active | state;
                QImage image(160, 40, QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                table->itemDelegate()->paint(&painter, option, table->model()->index(0, column));
                return image;
            };
            QVERIFY2(drawn(QStyle::State_HasFocus) == drawn({}), qPrintable(QString("column %1").arg(column)));
        }
    }

    // A job that finishes while the list is shown moves the rows; the clicked job stays selected.
    void selectionSurvivesNewRows() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1), jobOf("B", "b.mov", JobStatus::completed, 2)});
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window);
        screen.setGrid(false);
        screen.resize(800, 400);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        JobTableView* table = screen.table();
        const int row = table->rowOfId("A");
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 1)).center());
        QCOMPARE(h.window.selection(SidebarSection::completed), WindowState::Selection{"A"});
        h.queue->enqueue({jobOf("C", "c.mov", JobStatus::completed, 3)});
        QTest::qWait(20);
        QCOMPARE(h.window.selection(SidebarSection::completed), WindowState::Selection{"A"});
        QCOMPARE(table->selection(), WindowState::Selection{"A"});
    }

    // The viewer stepping through finished copies names the one it shows: Completed selects its job,
    // and a key of no listed job leaves the selection.
    void aRevealedResultSelectsItsJob() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1), jobOf("B", "b.mov", JobStatus::completed, 2)});
        AppSignals bus;
        h.context.bus = &bus;
        JobListScreen screen(JobListScreen::Scope::completed, h.context, h.window);
        const auto& jobs = h.queue->jobs();
        const auto b = std::find_if(jobs.begin(), jobs.end(), [](const EncodeJob& job) { return job.id == "B"; });
        QVERIFY(b != jobs.end());
        Q_EMIT bus.resultRevealed(QString::fromStdString(resultSource(*b).itemKey()));
        QCOMPARE(h.window.selection(SidebarSection::completed), WindowState::Selection{"B"});
        Q_EMIT bus.resultRevealed(QStringLiteral("file:/elsewhere.mov"));
        QCOMPARE(h.window.selection(SidebarSection::completed), WindowState::Selection{"B"});
    }

    // Clearing asks first with Cancel as the default; removing a job whose original could still
    // leave the library warns the same way.
    void clearingAndRemovingAsk() {
        JobsHarness h({jobOf("F1", "f1.mov", JobStatus::failed, 1), jobOf("F2", "f2.mov", JobStatus::failed, 2),
                       deletable("D", "d.heic", 3)});
        h.window.setSelection(SidebarSection::failed, {"F1"});
        JobListScreen failed(JobListScreen::Scope::failed, h.context, h.window);
        answering({}, [&] { failed.confirmClear(); }); // Return
        QCOMPARE(h.queue->count(JobStatus::failed), 2);
        answering(QStringLiteral("Clear List"), [&] { failed.confirmClear(); });
        QCOMPARE(h.queue->count(JobStatus::failed), 0);
        QCOMPARE(h.window.selection(SidebarSection::failed), WindowState::Selection{});
        QCOMPARE(h.queue->count(JobStatus::completed), 1);

        JobCommands commands(h.context, nullptr);
        answering({}, [&] { commands.remove({"D"}); });
        QCOMPARE(h.queue->count(JobStatus::completed), 1);
        answering(QStringLiteral("Remove from List"), [&] { commands.remove({"D"}); });
        QCOMPARE(h.queue->count(JobStatus::completed), 0);

        // The Queue menu's "Clear Completed…" reaches the Completed screen, which asks.
        h.queue->enqueue({deletable("E", "e.heic", 4)});
        AppSignals bus;
        h.context.bus = &bus;
        JobListScreen completed(JobListScreen::Scope::completed, h.context, h.window);
        completed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&completed));
        answering(QStringLiteral("Clear List"), [&] {
            bus.request(SidebarSection::completed, SectionRequest::confirmClearCompleted);
            QTRY_COMPARE_WITH_TIMEOUT(h.queue->count(JobStatus::completed), 0, test::workLimitMs);
        });
    }

    // Clear and Remove from List take a failed job's unfinished copy and kept export with it: the
    // question and the tooltips say what goes and that the library stays as it is, never that nothing
    // leaves the disk.
    void wordsForFailedJobsSayWhatLeavesTheDisk() {
        JobsHarness h({jobOf("F1", "f1.mov", JobStatus::failed, 1)});
        JobListScreen failed(JobListScreen::Scope::failed, h.context, h.window);
        QString asked;
        {
            test::DialogAnswers answers({[&asked](QDialog& dialog) {
                if (auto* box = qobject_cast<QMessageBox*>(&dialog)) asked = box->text() + "\n" + box->informativeText();
            }});
            failed.confirmClear(); // left open by the answer: cancelled
        }
        QCOMPARE(h.queue->count(JobStatus::failed), 1);
        h.window.setSelection(SidebarSection::failed, {"F1"});
        JobInspector inspector(SidebarSection::failed, h.context, h.window);
        QPushButton* remove = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((remove = [&]() -> QPushButton* {
                                     for (auto* button : inspector.findChildren<QPushButton*>())
                                         if (button->text() == QStringLiteral("Remove from List")) return button;
                                     return nullptr;
                                 }()),
                                 test::workLimitMs);
        const QStringList said{asked, failed.clearButton()->toolTip(), remove->toolTip()};
        for (const QString& text : said) {
            QVERIFY2(text.contains("unfinished") && text.contains("export"), qPrintable(text));
            QVERIFY2(text.contains("Nothing in the library changes."), qPrintable(text));
            QVERIFY2(!text.contains("from disk"), qPrintable(text));
        }
    }

    // The missing-copies sheet: Return cancels; moving is an explicit choice.
    void missingCopiesSheetDefaultsToCancel() {
        std::vector<EncodeJob> missing{deletable("A", "a.heic", 1)};
        MissingCopiesSheet sheet(CompletedTexts::missingCopies(3, missing));
        sheet.show();
        QVERIFY(sheet.cancelButton()->isDefault());
        QVERIFY(sheet.withCopyButton() && !sheet.withCopyButton()->isDefault());
        QCOMPARE(sheet.withCopyButton()->text(), QStringLiteral("Move Only 2 With a Copy"));
        QTest::keyClick(&sheet, Qt::Key_Return);
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(sheet.choice(), std::nullopt);

        MissingCopiesSheet only(CompletedTexts::missingCopies(1, missing));
        QCOMPARE(only.withCopyButton(), nullptr);
        only.anywayButton()->click();
        QCOMPARE(only.choice(), std::optional<bool>(true));
    }

    // Start says why it cannot be pressed in a process that does not own the queue; quiet mode is
    // off where no fan speed is read.
    void queueHeaderStates() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::pending), jobOf("B", "b.mov", JobStatus::pending)});
        QueueHeader header(h.context);
        QCOMPARE(header.statusLabel()->text(), QStringLiteral("Paused \u00b7 2 waiting"));
        QCOMPARE(header.startButton()->text(), QStringLiteral("Start Queue"));
        QVERIFY(header.startButton()->isEnabled());
        QVERIFY(!header.cancelButton()->isEnabled());
        QVERIFY(header.banner()->isHidden());
        QVERIFY(!header.quietModeBox()->isEnabled());
        QCOMPARE(header.quietInfoButton()->text(), QString(QueueTexts::quietUnavailable));
        // At the header's narrowest, its buttons keep the width their titles need.
        header.resize(header.minimumSizeHint().width(), header.sizeHint().height());
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        for (QPushButton* button : {header.cancelButton(), header.startButton()})
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
        // Start is never narrower than 104, even where its title would take less.
        QFont small = header.font();
        small.setPixelSize(5);
        header.setFont(small);
        header.resize(header.minimumSizeHint().width(), header.sizeHint().height());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY(header.startButton()->sizeHint().width() < 104);
        QVERIFY(header.startButton()->width() >= 104);

        auto other = h.makeQueue(); // the lock is held by the first
        QVERIFY(!other->ownsQueue());
        JobsModel otherJobs(*other);
        UiContext otherContext = h.context;
        otherContext.jobs = &otherJobs;
        QueueHeader readOnly(otherContext);
        QVERIFY(!readOnly.startButton()->isEnabled());
        QVERIFY(!readOnly.startButton()->toolTip().isEmpty());
        QVERIFY(!readOnly.banner()->isHidden());

        // The banner's tint tells a read-only queue (orange) from a save that failed (red).
        auto tinted = [](const QueueHeader& shown, SystemColor color) {
            QColor fill = Brand::color(color, shown.palette());
            fill.setAlphaF(0.15);
            return shown.banner()->palette().color(QPalette::Window) == fill;
        };
        QVERIFY(tinted(readOnly, SystemColor::orange));
        // A folder in the queue file's place makes the next save's rename fail; the first save lands
        // first, so the folder never races with it.
        const auto queueFile = std::filesystem::path(h.dir.path().toStdString()) / "queue.json";
        QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::is_regular_file(queueFile), 30000);
        QVERIFY(std::filesystem::remove(queueFile));
        QVERIFY(std::filesystem::create_directory(queueFile));
        h.queue->enqueue({jobOf("C", "c.mov", JobStatus::pending)});
        QTRY_VERIFY_WITH_TIMEOUT(!header.banner()->isHidden(), test::workLimitMs);
        QVERIFY(tinted(header, SystemColor::red));
    }

    // Too narrow for the whole row, Cancel shows its symbol alone and keeps its title as its name, and
    // the status and the other button stay whole; with room again the title comes back.
    void aNarrowQueueHeaderKeepsItsStatusWhole() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::pending), jobOf("B", "b.mov", JobStatus::pending)});
        QueueHeader header(h.context);
        header.resize(1000, header.sizeHint().height());
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("A"), test::workLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(header.cancelButton()->isEnabled(), test::workLimitMs);
        const QString title = QStringLiteral("Cancel Current Job");
        QCOMPARE(header.cancelButton()->text(), title);
        const auto whole = [&header] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            for (QWidget* part : std::initializer_list<QWidget*>{header.statusLabel(), header.cancelButton(), header.startButton()})
                if (part->width() < part->sizeHint().width()) return false;
            return true;
        };
        QVERIFY(whole());
        // A few points short of the row with Cancel's title.
        const int rowWithTitle = header.statusLabel()->width() + header.cancelButton()->width() +
                                 header.startButton()->width() + 3 * 12 + 2 * 16;
        header.resize(rowWithTitle - 4, header.height());
        QTRY_VERIFY_WITH_TIMEOUT(header.cancelButton()->text().isEmpty(), 5000);
        QCOMPARE(header.cancelButton()->accessibleName(), title);
        QVERIFY(!header.cancelButton()->icon().isNull());
        QVERIFY(whole());
        header.resize(1000, header.height());
        QTRY_COMPARE_WITH_TIMEOUT(header.cancelButton()->text(), title, 5000);
        QVERIFY(whole());
        h.processor.end("A", JobOutcome::failed("The encoder stopped."));
    }

    // A progress tick moves the header's bar and lays nothing out again (each layout reaches up to the
    // window); the Start button's symbol still follows a pause.
    void aProgressTickLaysTheQueueHeaderOutNoMore() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::pending), jobOf("B", "b.mov", JobStatus::pending)});
        QueueHeader header(h.context);
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("A"), test::workLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(header.startButton()->text(), QStringLiteral("Pause Queue"), test::workLimitMs);
        QCoreApplication::sendPostedEvents(); // the refreshes, then the layouts they asked for
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const qint64 pauseSymbol = header.startButton()->icon().cacheKey();

        int layouts = 0;
        EventCounter counting(QEvent::LayoutRequest, layouts);
        header.installEventFilter(&counting);
        h.processor.progress("A", 0.4, "Encoding video");
        QTRY_VERIFY_WITH_TIMEOUT(header.progressBar()->fraction() > 0, test::workLimitMs);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(layouts, 0);
        QCOMPARE(header.startButton()->icon().cacheKey(), pauseSymbol);

        h.queue->pause();
        QTRY_VERIFY_WITH_TIMEOUT(header.startButton()->icon().cacheKey() != pauseSymbol, test::workLimitMs);
        h.processor.end("A", JobOutcome::failed("The encoder stopped."));
    }

    // The focused Start button takes Enter as it takes Space: its focus frame promises a key.
    void enterOnTheFocusedStartButtonStartsAndPauses() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::pending)});
        QueueHeader header(h.context);
        header.show();
        QVERIFY(QTest::qWaitForWindowActive(&header));
        header.startButton()->setFocus();
        QTest::keyClick(header.startButton(), Qt::Key_Return);
        QVERIFY(h.queue->isActive());
        QTest::keyClick(header.startButton(), Qt::Key_Enter);
        QVERIFY(!h.queue->isActive());
        h.processor.end("A", JobOutcome::failed("The encoder stopped."));
    }

    // A queue file kept aside leaves the list empty; its banner still says what happened.
    void theQueueFilesBannerShowsAboveTheEmptyState() {
        JobsHarness h;
        h.jobs.reset();
        h.queue.reset();
        QFile broken(h.dir.filePath(QStringLiteral("queue.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("{broken") > 0);
        broken.close();
        h.queue = h.makeQueue();
        h.useQueue();
        QueueScreen screen(h.context, h.window);
        QVERIFY(screen.showsEmptyState());
        auto* banner = screen.findChild<QueueHeader*>()->banner();
        QVERIFY(banner->isVisibleTo(&screen));
        QVERIFY(banner->text().contains(QStringLiteral("could not be read")));
    }

    // While a long queue file is read, the screen says so instead of calling the queue empty; the
    // list takes its place once the jobs are in, and an empty file ends in the empty state.
    void aQueueBeingReadIsNotCalledEmpty() {
        for (bool withJobs : {true, false}) {
            // The file's ids are checked as it is read.
            JobsHarness h(withJobs ? std::vector<EncodeJob>{jobOf(makeUuid(), "a.mov", JobStatus::pending)}
                                   : std::vector<EncodeJob>{});
            QTRY_COMPARE_WITH_TIMEOUT(int(h.queue->jobs().size()), withJobs ? 1 : 0, test::workLimitMs);
            h.queue->flush();
            h.jobs.reset();
            h.queue.reset();
            h.queue = h.makeQueue(true);
            h.useQueue();
            QVERIFY(h.jobs->isLoading());
            QueueScreen screen(h.context, h.window);
            QVERIFY(screen.showsReading());
            QVERIFY(!screen.showsEmptyState());
            QTRY_VERIFY_WITH_TIMEOUT(!screen.showsReading(), test::workLimitMs);
            QCOMPARE(screen.showsEmptyState(), !withJobs);
        }
    }

    void theFramedStartTakesTheFocus_data() {
        QTest::addColumn<bool>("readOnWorker");
        QTest::newRow("jobs in when shown") << false;
        QTest::newRow("jobs in after the screen was shown") << true; // as at a restart
    }
    // The Start framed as the default takes the focus once the screen shows, or once the jobs are in
    // when they come later, so Return and Space start the queue wherever the focus was before.
    void theFramedStartTakesTheFocus() {
        QFETCH(bool, readOnWorker);
        JobsHarness h({jobOf(makeUuid(), "a.mov", JobStatus::pending)});
        QTRY_COMPARE_WITH_TIMEOUT(int(h.queue->jobs().size()), 1, test::workLimitMs);
        if (readOnWorker) {
            h.queue->flush();
            h.jobs.reset();
            h.queue.reset();
            h.queue = h.makeQueue(true);
            h.useQueue();
        }
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* elsewhere = new QLineEdit;
        column->addWidget(elsewhere);
        auto* screen = new QueueScreen(h.context, h.window);
        column->addWidget(screen);
        QPushButton* start = screen->findChild<QueueHeader*>()->startButton();
        elsewhere->setFocus();
        host.show();
        // The screen's own step after its Show event, and nothing else: the jobs read on the worker
        // reach the main thread only in a later turn.
        QCoreApplication::sendPostedEvents(screen, QEvent::MetaCall);
        QCOMPARE(h.jobs->isLoading(), readOnWorker);
        if (readOnWorker) {
            QCOMPARE(host.focusWidget(), elsewhere); // nothing to start yet
            QTRY_VERIFY_WITH_TIMEOUT(!h.jobs->isLoading(), test::workLimitMs);
        }
        QVERIFY(start->isDefault());
        QCOMPARE(host.focusWidget(), start);
    }

    void inspectorFollowsTheSelection() {
        JobsHarness h({jobOf("F", "broken.mov", JobStatus::failed, 1), jobOf("K", "small.mov", JobStatus::skipped, 2),
                       jobOf("D", "done.mov", JobStatus::completed, 3)});
        JobInspector inspector(SidebarSection::failed, h.context, h.window);
        QVERIFY(inspector.texts().contains(QStringLiteral("No Selection")));
        h.window.setSelection(SidebarSection::failed, {"F"});
        QTRY_VERIFY_WITH_TIMEOUT(inspector.texts().contains(QStringLiteral("Error")), test::workLimitMs);
        QVERIFY(inspector.texts().contains(QStringLiteral("Retry")));
        h.window.setSelection(SidebarSection::failed, {"K"});
        QTRY_VERIFY_WITH_TIMEOUT(inspector.texts().contains(QStringLiteral("The copy would save less than 5%.")), test::workLimitMs);
        h.window.setSelection(SidebarSection::failed, {"F", "K", "D"});
        QTRY_VERIFY_WITH_TIMEOUT(inspector.texts().contains(QStringLiteral("3 jobs selected")), test::workLimitMs);
        QVERIFY(inspector.texts().contains(QStringLiteral("Retry 2 Jobs")));
    }

    // Opening many results at once asks first; a few open straight away.
    void openingManyResultsAsks() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        JobsHarness h;
        JobCommands commands(h.context, nullptr);
        JobAction open;
        open.command = JobAction::Command::openResults;
        open.paths = {"/out/a.mov", "/out/b.mov"};
        commands.run(open);
        QCOMPARE(catcher.opened.size(), 2);
        for (int i = 0; i < 4; ++i) open.paths.push_back("/out/c" + std::to_string(i) + ".mov");
        answering({}, [&] { commands.run(open); }); // Return: Cancel
        QCOMPARE(catcher.opened.size(), 2);
        answering(QStringLiteral("Open All"), [&] { commands.run(open); });
        QCOMPARE(catcher.opened.size(), 8);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void statisticsFollowTheList() {
        JobsHarness h;
        StatisticsScreen screen(h.context);
        QVERIFY(screen.showsEmptyState());
        h.queue->enqueue({jobOf("D", "done.mov", JobStatus::completed, 3)});
        QVERIFY(!screen.showsEmptyState());
        QCOMPARE(int(screen.statistics().cards().size()), 2); // Videos and Processing time
    }
};

SHRINKWELL_QTEST_MAIN(JobListsTest)
#include "JobListsTest.moc"
