#include "JobsQtSupport.h"

#include "ui/collection/MediaCellPainter.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/jobs/JobListScreen.h"
#include "ui/jobs/JobTableView.h"
#include "ui/jobs/QueueScreen.h"
#include "ui/kit/ScriptedThumbnails.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/QtText.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/QtTestSupport.h"
#include "support/WorkLimit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScreen>

#include <optional>
#include <tuple>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

bool isGreen(QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }
bool isOrange(QColor c) { return c.red() > 180 && c.green() > 60 && c.green() < 190 && c.blue() < 90; }
bool isRed(QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }

// A square tile of `side` painted with `content` on the window colour.
QImage paintedTile(const CellContent& content, int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&image);
    MediaCellPainter cells;
    MediaCellPainter::State state;
    state.palette = QApplication::palette();
    cells.paintTile(painter, QRectF(0, 0, side, side), content, QImage(), 1.0, state);
    return image;
}

// How many green pixels the chip row at the bottom of the tile's picture holds.
int greenChipWidth(const QImage& tile) {
    const QRectF picture = MediaCellPainter::imageRect(QRectF(tile.rect()), 1.0);
    const int y = int(picture.bottom() - 14);
    int green = 0;
    for (int x = 0; x < tile.width(); ++x) green += isGreen(tile.pixelColor(x, y));
    return green;
}

// The bounding box of the pixels of this colour within the first row's name cell.
QRect boxOf(const QImage& image, const QRect& cell, QColor colour) {
    QRect box;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
    return box;
}

// A wait for work of the main thread alone, never for a worker: what has not happened by then will not.
constexpr int mainThreadLimitMs = 5000;

QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

// A job table of one scope over the harness's jobs, on screen, its pictures asked of scripted thumbnails.
struct ShownTable {
    ShownTable(JobsHarness& h, JobListSource::Scope scope)
        : commands(h.context, nullptr, nullptr), source(*h.jobs, scope), model(source), table(model, commands, &thumbnails) {
        table.resize(700, 200);
        table.show();
    }
    std::tuple<ScriptedThumbnails&, JobListSource&, JobTableView&> parts() { return {thumbnails, source, table}; }

    ScriptedThumbnails thumbnails;
    JobCommands commands;
    JobListSource source;
    JobTableModel model;
    JobTableView table;
};

// The Completed grid over the harness's jobs, on screen, its pictures asked of scripted thumbnails.
struct ShownGrid {
    explicit ShownGrid(JobsHarness& h) : screen(JobListScreen::Scope::completed, h.context, h.window, &thumbnails) {
        screen.setGrid(true);
        screen.resize(700, 400);
        screen.show();
    }
    ScriptedThumbnails thumbnails;
    JobListScreen screen;
};

} // namespace

class JobTilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A noted job shows the orange disc, a failed one the red disc, and a mark of none shows no disc
    // whatever the status.
    void cornerMarksFollowTheTilesMark() {
        const struct {
            const char* name;
            MediaCellMark mark;
            StatusLabelKind status;
            bool (*colour)(QColor);
        } cases[] = {
            {"note", MediaCellMark::note, StatusLabelKind::none(), isOrange},
            {"failed", MediaCellMark::status, StatusLabelKind::failed(), isRed},
            {"none", MediaCellMark::none, StatusLabelKind::failed(), nullptr},
        };
        for (const auto& c : cases) {
            CellContent content;
            content.name = QStringLiteral("clip.mov");
            content.mark = c.mark;
            content.status = c.status;
            const QImage tile = paintedTile(content, 160);
            const QRectF picture = MediaCellPainter::imageRect(QRectF(tile.rect()), 1.0);
            // Left of the glyph, inside the 20-point disc at the picture's top right corner.
            const QColor seen = tile.pixelColor(int(picture.right() - 23), int(picture.top() + 16));
            if (c.colour) QVERIFY2(c.colour(seen), c.name);
            else QVERIFY2(!isOrange(seen) && !isRed(seen), c.name);
        }
    }

    // The saving chip takes the wide text with its percentage where the picture has room for it,
    // else the short one.
    void theSavingChipWidensWhereItFits() {
        CellContent shortOnly;
        shortOnly.chip = QStringLiteral("\u221229 MB");
        shortOnly.chipIsSaving = true;
        shortOnly.size = QStringLiteral("48 MB");
        CellContent wide = shortOnly;
        wide.chipWide = QStringLiteral("\u221229 MB \u00b7 60%");
        QVERIFY(greenChipWidth(paintedTile(wide, 240)) > greenChipWidth(paintedTile(shortOnly, 240)) + 10);
        QCOMPARE(greenChipWidth(paintedTile(wide, 70)), greenChipWidth(paintedTile(shortOnly, 70)));
        QVERIFY(greenChipWidth(paintedTile(shortOnly, 70)) > 0);
    }

    // The saving chip's white text reads on its green at 4.5:1 in either palette.
    void theSavingChipReadsInBothPalettes() {
        CellContent content;
        content.chip = QStringLiteral("\u22121.1 MB");
        content.chipWide = QStringLiteral("\u22121.1 MB \u00b7 52 %");
        content.chipIsSaving = true;
        for (auto scheme : {Scheme::light, Scheme::dark}) {
            applyScheme(scheme);
            const QImage tile = paintedTile(content, 240);
            const QRectF picture = MediaCellPainter::imageRect(QRectF(tile.rect()), 1.0);
            const int middle = int(picture.bottom() - 14);
            QRect chip;
            for (int x = 0; x < tile.width(); ++x)
                if (isGreen(tile.pixelColor(x, middle))) chip |= QRect(x, int(picture.bottom() - 21), 1, 14);
            QVERIFY(chip.width() > 20);
            const QImage inside = tile.copy(chip.adjusted(2, 0, -2, 0));
            const double ratio = contrastRatio(inkOf(inside), dominantColor(inside));
            QVERIFY2(ratio >= 4.5, qPrintable(QString("%1:1 on %2").arg(ratio).arg(dominantColor(inside).name())));
        }
        applyScheme(Scheme::light);
    }

    // Each table row shows its job's picture: 60 × 40 in the queue, 44 × 28 in the finished lists.
    void tablesShowEachJobsPicture() {
        const struct {
            JobListSource::Scope scope;
            JobStatus status;
            QSize frame;
        } cases[] = {
            {JobListSource::Scope::queue, JobStatus::cancelled, {60, 40}},
            {JobListSource::Scope::completed, JobStatus::completed, {44, 28}},
            {JobListSource::Scope::failed, JobStatus::failed, {44, 28}},
        };
        const QColor marker(10, 200, 250);
        for (const auto& c : cases) {
            JobsHarness h({jobOf("A", "a.mov", c.status, 1)});
            ShownTable shown(h, c.scope);
            auto [thumbnails, source, table] = shown.parts();
            QVERIFY(QTest::qWaitForWindowExposed(&table));
            QTRY_COMPARE_WITH_TIMEOUT(thumbnails.requests.size(), std::size_t(1), test::workLimitMs);
            QCOMPARE(thumbnails.requests[0].source, source.job(0).thumbnailSource());
            thumbnails.answer(0, ScriptedThumbnails::picture(marker, {64, 64}));
            const QRect cell = table.visualRect(table.model()->index(0, 0));
            QTRY_VERIFY_WITH_TIMEOUT(boxOf(table.viewport()->grab().toImage(), cell, marker).isValid(), test::workLimitMs);
            const QRect box = boxOf(table.viewport()->grab().toImage(), cell, marker);
            // The hairline edge blends the outermost pixels.
            const QString seen = QStringLiteral("%1x%2").arg(box.width()).arg(box.height());
            QVERIFY2(std::abs(box.width() - c.frame.width()) <= 3, qPrintable(seen));
            QVERIFY2(std::abs(box.height() - c.frame.height()) <= 3, qPrintable(seen));
            QCOMPARE(thumbnails.requests.size(), std::size_t(1)); // repaints ask no more
        }
    }

    // Sorted by any column, each row paints its own job: its picture, its notes mark, its quality
    // chip and its status, as the job's row paints them unsorted. The view's row numbers are its
    // own, never the list's.
    void aSortedTablePaintsEachRowsOwnJob() {
        const struct {
            JobListSource::Scope scope;
            JobStatus status;
            JobTableModel::Column column;
        } cases[] = {
            {JobListSource::Scope::completed, JobStatus::completed, JobTableModel::Column::saved},
            {JobListSource::Scope::completed, JobStatus::completed, JobTableModel::Column::name},
            {JobListSource::Scope::failed, JobStatus::failed, JobTableModel::Column::name},
        };
        // Photos of every quality (each chip has its own symbol), one with a note. Finished a minute
        // apart, larger each minute: newest first is the reverse of an ascending sort of sizes, and
        // the names sort in yet another order.
        const char* names[] = {"c.heic", "a.heic", "d.heic", "b.heic"};
        const std::optional<double> qualities[] = {0.85, 0.75, 0.6, std::nullopt};
        const QColor colours[] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {200, 30, 200}};
        for (const auto& c : cases) {
            std::vector<EncodeJob> jobs;
            for (int i = 0; i < 4; ++i) {
                jobs.push_back(jobOf(std::string(1, char('A' + i)), names[i], c.status, i + 1, MediaKind::photo));
                jobs.back().options.photoQuality = qualities[i];
            }
            jobs[1].result.warnings = {"The album could not be set."};
            JobsHarness h(jobs);
            ShownTable shown(h, c.scope);
            auto [thumbnails, source, table] = shown.parts();
            std::map<std::string, QColor> colourOf;
            for (int i = 0; i < 4; ++i) {
                thumbnails.putInCache(jobs[i].thumbnailSource(), 64, ScriptedThumbnails::picture(colours[i], {64, 64}));
                colourOf[jobs[i].id] = colours[i];
            }
            table.sortByColumn(shown.model.columnOf(c.column), Qt::AscendingOrder);
            const QAbstractItemModel& view = *table.model();
            QCOMPARE(view.rowCount(), 4);
            QVERIFY(view.index(0, 0).data(JobTableModel::IdRole) != shown.model.index(0, 0).data(JobTableModel::IdRole));

            // A cell as the table's delegate paints it, on a plain background.
            const auto painted = [&](const QModelIndex& index) {
                QStyleOptionViewItem option;
                option.initFrom(&table);
                option.widget = &table;
                option.rect = QRect(0, 0, table.columnWidth(index.column()), table.rowHeight(0));
                QImage image(option.rect.size(), QImage::Format_ARGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                table.itemDelegate()->paint(&painter, option, index);
                return image;
            };
            const int name = shown.model.columnOf(JobTableModel::Column::name);
            for (int row = 0; row < 4; ++row) {
                const std::string id = view.index(row, 0).data(JobTableModel::IdRole).toString().toStdString();
                const int own = source.rowOf(id);
                const bool noted = !source.job(own).result.warnings.empty();
                const QString where = QStringLiteral("row %1 (%2)").arg(row).arg(qs(id));
                const QImage cell = painted(view.index(row, name));
                for (const auto& [other, colour] : colourOf)
                    QVERIFY2(boxOf(cell, cell.rect(), colour).isValid() == (other == id), qPrintable(where));
                bool orange = false;
                for (int y = 0; y < cell.height() && !orange; ++y)
                    for (int x = 0; x < cell.width() && !orange; ++x) orange = isOrange(cell.pixelColor(x, y));
                QVERIFY2(orange == noted, qPrintable(where));
                for (int column = 0; column < view.columnCount(); ++column)
                    QVERIFY2(painted(view.index(row, column)) == painted(shown.model.index(own, column)),
                             qPrintable(QStringLiteral("%1, column %2").arg(where).arg(column)));
            }
        }
    }

    // A table row waiting for its picture is drawn again once the picture comes: nothing else
    // repaints the table meanwhile, so a row left out would keep its placeholder on screen.
    void aRowRepaintsWhenItsPictureArrives() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1)});
        ShownTable shownTable(h, JobListSource::Scope::completed);
        auto [thumbnails, source, table] = shownTable.parts();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QTRY_COMPARE_WITH_TIMEOUT(thumbnails.requests.size(), std::size_t(1), test::workLimitMs);
        const QColor marker(10, 200, 250);
        QCoreApplication::sendPostedEvents();
        thumbnails.answer(0, ScriptedThumbnails::picture(marker, {64, 64}));
        // Where the picture goes, from a painting of the row afresh (a grab draws it anew, the screen
        // does not); then what the window shows there as it was last painted.
        const QRect cell = table.visualRect(table.model()->index(0, 0));
        const QRect box = boxOf(table.viewport()->grab().toImage(), cell, marker);
        QVERIFY(box.isValid());
        const QPoint middle = table.viewport()->mapTo(&table, box.center());
        auto shown = [&] { return table.screen()->grabWindow(table.winId()).toImage().pixelColor(middle); };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), marker, mainThreadLimitMs);
    }

    // A tile waiting for its picture is drawn again once the picture is there and cut to the tile;
    // nothing else repaints the grid meanwhile, so a tile left out would keep its placeholder on
    // screen.
    void aTileRepaintsWhenItsPictureArrives() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::completed, 1), jobOf("B", "b.mov", JobStatus::completed, 2)});
        ShownGrid shownGrid(h);
        auto& [thumbnails, screen] = shownGrid;
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        MediaCollectionView* grid = screen.grid();
        QTRY_COMPARE_WITH_TIMEOUT(thumbnails.requests.size(), std::size_t(2), test::workLimitMs);
        const auto& jobs = h.queue->jobs();
        const auto a = std::find_if(jobs.begin(), jobs.end(), [](const EncodeJob& job) { return job.id == "A"; });
        const auto request = std::find_if(thumbnails.requests.begin(), thumbnails.requests.end(),
                                          [&](const auto& r) { return r.source == a->thumbnailSource(); });
        QVERIFY(request != thumbnails.requests.end());
        // Newest first: A is the second tile. What the window shows there as it was last painted (a
        // grab of the widget would paint it afresh).
        const QPoint middle = grid->viewport()->mapTo(&screen, MediaCellPainter::imageRect(QRectF(grid->visualRect(1)), 1.0).center().toPoint());
        const QColor marker(10, 200, 250);
        auto shown = [&] { return screen.screen()->grabWindow(screen.winId()).toImage().pixelColor(middle); };
        QCoreApplication::sendPostedEvents();
        QVERIFY(shown() != marker);
        // As a provider does: the picture is in its cache when the answer comes.
        const QImage picture = ScriptedThumbnails::picture(marker, {64, 64});
        thumbnails.putInCache(request->source, request->side, picture);
        thumbnails.answer(std::size_t(request - thumbnails.requests.begin()), picture);
        // The picture is cut to the tile off the main thread; the tile is drawn after that, by this
        // thread alone, so a tile not drawn again by then never will be.
        QTRY_VERIFY_WITH_TIMEOUT(grid->pendingThumbnails() == 1 && grid->picturesBeingCut() == 0, test::workLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), marker, mainThreadLimitMs);
    }

    // A library job's tile shows its copy once its original left the library. The original, gone to
    // Recently Deleted, had no picture to give: the tile asks for the copy's all the same.
    void aTileWhoseOriginalLeftShowsItsCopy() {
        auto job = deletable("A", "a.mov", 1);
        job.kind = MediaKind::video;
        JobsHarness h({job});
        ShownGrid shown(h);
        auto& thumbnails = shown.thumbnails;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.screen));
        QTRY_COMPARE_WITH_TIMEOUT(thumbnails.requests.size(), std::size_t(1), test::workLimitMs);
        QCOMPARE(thumbnails.requests[0].source, MediaSource::photos("A/L0/001"));
        thumbnails.answer(0, QImage());
        h.queue->markOriginalsDeleted({"A"}, jobTime(5));
        const MediaSource copy = MediaSource::photos("A-copy/L0/001");
        const auto askedForCopy = [&] {
            return std::any_of(thumbnails.requests.begin(), thumbnails.requests.end(), [&](const auto& r) { return r.source == copy; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(askedForCopy(), mainThreadLimitMs);
    }

    // A queued photo's picture that could not be had (its file still being written) is asked again
    // once its job starts, in the table and in the grid alike; a progress tick asks no more.
    void aPictureNotHadIsAskedAgainWhenItsJobMoves() {
        for (const bool grid : {false, true}) {
            JobsHarness h({jobOf("P", "p.heic", JobStatus::pending, 0, MediaKind::photo)});
            std::optional<ShownTable> table;
            ScriptedThumbnails gridThumbnails;
            std::unique_ptr<JobListScreen> screen;
            QWidget* shown = nullptr;
            if (grid) {
                screen = std::make_unique<JobListScreen>(JobListScreen::Scope::queue, h.context, h.window, &gridThumbnails);
                screen->setGrid(true);
                screen->resize(700, 400);
                screen->show();
                shown = screen.get();
            } else {
                table.emplace(h, JobListSource::Scope::queue);
                shown = &table->table;
            }
            ScriptedThumbnails& asked = grid ? gridThumbnails : table->thumbnails;
            QVERIFY(QTest::qWaitForWindowExposed(shown));
            QTRY_COMPARE_WITH_TIMEOUT(asked.requests.size(), std::size_t(1), test::workLimitMs);
            asked.answer(0, QImage());
            h.queue->start();
            QTRY_VERIFY_WITH_TIMEOUT(h.processor.isRunning("P"), test::workLimitMs);
            QTRY_COMPARE_WITH_TIMEOUT(asked.requests.size(), std::size_t(2), mainThreadLimitMs);
            QCOMPARE(asked.requests[1].source, asked.requests[0].source);
            asked.answer(1, QImage());
            h.processor.progress("P", 0.5, "Encoding");
            QTest::qWait(200);
            QCOMPARE(asked.requests.size(), std::size_t(2));
            h.processor.end("P", JobOutcome::cancelled());
        }
    }

    // The menu key and Shift+F10 open the job menu of the selection, as a right click does; with
    // nothing selected there is no menu.
    void theMenuKeyOpensTheGridsMenu() {
        JobsHarness h({jobOf("A", "a.mov", JobStatus::failed, 1), jobOf("B", "b.mov", JobStatus::failed, 2)});
        JobListScreen screen(JobListScreen::Scope::failed, h.context, h.window);
        screen.setGrid(true);
        screen.resize(700, 400);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        MediaCollectionView* grid = screen.grid();
        grid->setFocus();

        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, grid->rect().center(), grid->mapToGlobal(grid->rect().center()));
        QApplication::sendEvent(grid, &menuKey);
        QVERIFY(!openMenu());

        h.window.setSelection(SidebarSection::failed, {"A"});
        for (int way = 0; way < 2; ++way) {
            if (way == 0) QApplication::sendEvent(grid, &menuKey);
            else QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
            QTRY_VERIFY_WITH_TIMEOUT(openMenu(), test::workLimitMs);
            QMenu* menu = openMenu();
            QStringList titles;
            for (QAction* action : menu->actions()) titles << action->text();
            QVERIFY2(titles.contains(QStringLiteral("Retry")), qPrintable(titles.join(", ")));
            menu->close();
            QTRY_VERIFY_WITH_TIMEOUT(!openMenu(), test::workLimitMs);
        }
    }
};

SHRINKWELL_QTEST_MAIN(JobTilesTest)
#include "JobTilesTest.moc"
