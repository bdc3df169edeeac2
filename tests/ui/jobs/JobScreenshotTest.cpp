#include "JobsQtSupport.h"

#include "ui/jobs/JobInspector.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/QueueScreen.h"
#include "ui/jobs/StatisticsScreen.h"
#include "ui/jobs/TintedBox.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/Screenshots.h"
#include "ui/kit/ScriptedThumbnails.h"
#include "support/WorkLimit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include <tuple>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

// A queue as a working session leaves it: one clip encoding, clips and photos waiting, one of them
// interrupted by a crash, one cancelled, and finished, failed and kept jobs from earlier.
std::vector<EncodeJob> session() {
    std::vector<EncodeJob> jobs{jobOf("R", "Beach day 2024.mov", JobStatus::pending),
                                jobOf("P1", "Birthday candles.mp4", JobStatus::pending),
                                jobOf("P2", "IMG_4411.HEIC", JobStatus::pending, 0, MediaKind::photo),
                                jobOf("C", "Drone over the harbour.mov", JobStatus::cancelled, 4)};
    auto interrupted = jobOf("I", "Concert encore (4K).mov", JobStatus::pending);
    interrupted.run.wasInterrupted = true;
    jobs.insert(jobs.begin() + 2, interrupted);
    for (int i = 0; i < 4; ++i) {
        auto done = jobOf("D" + std::to_string(i), "Holiday clip " + std::to_string(i + 1) + ".mov", JobStatus::completed, 10 + i);
        if (i == 1) done.result.warnings = {"Title, caption and keywords weren't copied"};
        done.result.originalPath = "/videos/Pressbloom/Originals/Holiday clip.mov"; // kept in Originals
        jobs.push_back(done);
    }
    auto photo = deletable("DP", "IMG_2207.HEIC", 20);
    photo.options.importIntoPhotos = true;
    photo.result.fieldsCopied = true;
    // Kept under the long name the archive gives an original: no spaces to wrap at.
    photo.result.originalPath = "/photos/Pressbloom/Originals/IMG_2207__9f8aac9f2c4d7e1a_Pressbloom.HEIC";
    jobs.push_back(photo);
    jobs.push_back(jobOf("F", "Corrupt recording.mov", JobStatus::failed, 5));
    jobs.push_back(jobOf("K1", "Already small.mp4", JobStatus::skipped, 6));
    auto kept = jobOf("K2", "Screen recording.mov", JobStatus::skipped, 7);
    kept.run.error = "Kept as is \u2014 this clip is already HEVC at a low bit rate.";
    jobs.push_back(kept);
    return jobs;
}

// A picture for every job at each side the tables and tiles ask for: a sky over ground, in a hue
// of its own.
void picturesFor(ScriptedThumbnails& thumbnails, const QueueManager& queue) {
    int hue = 0;
    for (const auto& job : queue.jobs()) {
        QImage picture(256, 170, QImage::Format_RGB32);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, 170);
        sky.setColorAt(0, QColor::fromHsv(hue, 90, 240));
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 160, 120));
        painter.fillRect(picture.rect(), sky);
        painter.end();
        hue = (hue + 47) % 360;
        for (int side : {64, 160, 256}) thumbnails.putInCache(job.thumbnailSource(), side, picture);
    }
}

} // namespace

class JobScreenshotTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The check itself: a label too narrow for its text is named, unless a tooltip holds the text.
    void theLayoutCheckNamesCutText() {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* cut = new QLabel(QStringLiteral("Add All to Queue and a good deal more"));
        cut->setFixedWidth(40);
        layout->addWidget(cut);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(layoutFaults(row).size(), 1);
        cut->setToolTip(cut->text());
        QVERIFY(layoutFaults(row).isEmpty());

        // Wrapped text given fewer lines than it needs shows half lines, tooltip or not.
        cut->setWordWrap(true);
        cut->setFixedHeight(cut->fontMetrics().height());
        QCOMPARE(layoutFaults(row).size(), 1);
        cut->setFixedHeight(cut->heightForWidth(cut->width()));
        QVERIFY(layoutFaults(row).isEmpty());

        // Content wider than a column that scrolls only vertically is cut at the right.
        QScrollArea column;
        column.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column.setWidgetResizable(true);
        auto* wide = new QLabel(QStringLiteral("A line of text that does not wrap"));
        column.setWidget(wide);
        column.resize(wide->sizeHint().width() / 2, 80);
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        QCOMPARE(layoutFaults(column).size(), 1);
        column.resize(wide->sizeHint().width() + 40, 80);
        QTRY_VERIFY_WITH_TIMEOUT(layoutFaults(column).isEmpty(), test::workLimitMs);
    }

    // A table column hidden or narrower than its title, and a row laid out below a window too short
    // for it (the buttons at the foot of a fixed-size window), are named.
    void theLayoutCheckNamesHiddenColumnsAndRowsCutOff() {
        QTableWidget table(2, 2);
        table.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Original in the Library")});
        table.resize(600, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.resizeColumnsToContents();
        QVERIFY(layoutFaults(table).isEmpty());
        table.setColumnWidth(1, 30);
        QCOMPARE(layoutFaults(table).size(), 1);
        table.resizeColumnsToContents();
        table.setColumnHidden(0, true);
        QCOMPARE(layoutFaults(table).size(), 1);

        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* body = new QLabel(QStringLiteral("Body"));
        body->setMinimumHeight(300);
        column->addWidget(body);
        column->addWidget(new QPushButton(QStringLiteral("Done")));
        window.setFixedSize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(layoutFaults(window).join(" ").contains(QStringLiteral("cut off")));
        window.setFixedSize(300, 400);
        QVERIFY(layoutFaults(window).isEmpty());
    }

    void screens() {
        JobsHarness h(session());
        h.queue->start();
        QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("R"), test::workLimitMs);
        h.processor.progress("R", 0.43, "Encoding video");
        QTRY_COMPARE_WITH_TIMEOUT(h.queue->jobs().front().run.progress, 0.43, test::workLimitMs);

        ScriptedThumbnails thumbnails;
        picturesFor(thumbnails, *h.queue);
        QueueScreen queue(h.context, h.window, &thumbnails);
        queue.resize(900, 520);
        h.window.setSelection(SidebarSection::queue, {"P1"});
        QVERIFY(!saveScreenshots(queue, "jobs-queue").isEmpty());

        JobListScreen completed(JobListScreen::Scope::completed, h.context, h.window, &thumbnails);
        completed.resize(900, 520);
        completed.setGrid(true);
        QVERIFY(!saveScreenshots(completed, "jobs-completed-grid").isEmpty());
        completed.setGrid(false);
        QVERIFY(!saveScreenshots(completed, "jobs-completed-list").isEmpty());

        JobListScreen failed(JobListScreen::Scope::failed, h.context, h.window, &thumbnails);
        failed.resize(900, 360);
        failed.setGrid(false);
        QVERIFY(!saveScreenshots(failed, "jobs-failed").isEmpty());

        JobListScreen kept(JobListScreen::Scope::keptAsIs, h.context, h.window, &thumbnails);
        kept.resize(900, 360);
        kept.setGrid(false);
        QVERIFY(!saveScreenshots(kept, "jobs-kept").isEmpty());
        kept.setGrid(true);
        QVERIFY(!saveScreenshots(kept, "jobs-kept-grid").isEmpty());

        StatisticsScreen statistics(h.context);
        statistics.resize(820, 420);
        QVERIFY(!saveScreenshots(statistics, "jobs-statistics").isEmpty());
        statistics.resize(820, 700); // a tall window leaves the cards as tall as their figures
        QCoreApplication::processEvents();
        for (auto* card : statistics.findChildren<TintedBox*>())
            if (card->isVisible()) QVERIFY(card->height() <= card->sizeHint().height() + 2);

        for (const auto& [id, name] : {std::pair{"D1", "completed"}, {"F", "failed"}, {"R", "running"}, {"DP", "photo"}}) {
            JobInspector inspector(SidebarSection::completed, h.context, h.window);
            h.window.setSelection(SidebarSection::completed, {id});
            inspector.resize(320, 640);
            QVERIFY(!saveScreenshots(inspector, QStringLiteral("jobs-inspector-%1").arg(name)).isEmpty());
            // In a narrow column wrapped values (file names, the library copy's state) keep every line.
            inspector.show();
            QVERIFY(QTest::qWaitForWindowExposed(&inspector));
            const QStringList faults = layoutFaults(inspector);
            QVERIFY2(faults.isEmpty(), qPrintable(QString(name) + ": " + faults.join(" ")));
        }

        // At a 1.25× font in a 1280×800 window nothing is cut or runs into its neighbour.
        const std::pair<const char*, std::function<QWidget*()>> large[] = {
            {"jobs-queue", [&] { return new QueueScreen(h.context, h.window, &thumbnails); }},
            {"jobs-completed", [&] { return new JobListScreen(JobListScreen::Scope::completed, h.context, h.window, &thumbnails); }},
            {"jobs-kept", [&] { return new JobListScreen(JobListScreen::Scope::keptAsIs, h.context, h.window, &thumbnails); }},
            {"jobs-failed", [&] { return new JobListScreen(JobListScreen::Scope::failed, h.context, h.window, &thumbnails); }},
            {"jobs-statistics", [&] { return new StatisticsScreen(h.context); }},
        };
        for (const auto& [name, make] : large) {
            const QStringList faults = checkAtLargeFont(make, name);
            QVERIFY2(faults.isEmpty(), qPrintable(QString(name) + ": " + faults.join(" ")));
        }
        // Beside an open inspector: a selected original's bar, and the inspector of a finished photo (a
        // long label, a long file name as a link) at the narrowest width it asks for. The inspector
        // column grows to that width; the screen beside it gives up the room.
        const std::tuple<const char*, const char*, std::function<QWidget*()>, QSize> beside[] = {
            {"jobs-completed-selected", "DP",
             [&] { return new JobListScreen(JobListScreen::Scope::completed, h.context, h.window, &thumbnails); },
             QSize(640, 800)},
            {"jobs-inspector-photo", "DP",
             [&] { return new JobInspector(SidebarSection::completed, h.context, h.window); }, QSize(280, 700)},
        };
        for (const double scale : {1.25, 1.5})
            for (const auto& [name, id, make, size] : beside) {
                h.window.setSelection(SidebarSection::completed, {id});
                const QStringList faults = checkAtLargeFont(make, name, size, scale);
                QVERIFY2(faults.isEmpty(), qPrintable(QString("%1 at %2×: ").arg(name).arg(scale) + faults.join(" ")));
            }

        h.processor.end("R", JobOutcome::cancelled());
        h.queue->pause();
        h.queue->cancel({"P1", "P2", "I"});
    }
};

SHRINKWELL_QTEST_MAIN(JobScreenshotTest)
#include "JobScreenshotTest.moc"
