#include "CollectionTestSupport.h"
#include "ui/collection/ListHeader.h"
#include "ui/collection/MediaCollectionAccessible.h"
#include "ui/kit/ScriptedThumbnails.h"
#include "ui/kit/Typography.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QAccessible>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

std::string idOf(int i) {
    char name[40];
    std::snprintf(name, sizeof name, "file:/videos/v%02d.mov", i);
    return name;
}

void click(MediaCollectionView& view, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(row).center());
}

} // namespace

class CollectionViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void changeSetsApplyWithoutReset() {
        CollectionBench b;
        b.list.setItems(CollectionBench::items(30));
        QVERIFY(b.settle());
        QCOMPARE(b.model.count(), 30);
        QSignalSpy resets(&b.model, &CollectionDataSource::reset);
        QSignalSpy rearranged(&b.model, &CollectionDataSource::rowsRearranged);
        QSignalSpy updated(&b.model, &CollectionDataSource::rowsUpdated);

        // One item's values change: only its row is redrawn.
        auto changed = CollectionBench::items(30)[4];
        changed.filename = "renamed.mov";
        b.list.updateItems({changed});
        QVERIFY(b.settle());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(rearranged.count(), 0);
        QCOMPARE(updated.count(), 1);
        const int row = b.model.rowOf(idOf(4));
        QCOMPARE(updated.at(0).at(0).value<std::vector<int>>(), std::vector<int>{row});
        QCOMPARE(b.model.content(row).name, QStringLiteral("renamed.mov"));

        // A new order lays out again, still without a reset.
        b.list.setSort({MediaSortKey::size, true});
        QVERIFY(b.settle());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(rearranged.count(), 1);
        QCOMPARE(b.model.id(0), idOf(0));
    }

    // A cell's texts are made once per row value, and made anew when the row's values change.
    void cellContentFollowsRowValues() {
        CollectionBench b;
        auto items = CollectionBench::items(3);
        items[1].risks = {MediaRisk::hdr(), MediaRisk::slomo()};
        items[1].probe = ProbeResult{};
        items[1].probe->width = 1920;
        items[1].probe->height = 1080;
        items[1].probe->rotation = 90;
        b.list.setItems(items);
        QVERIFY(b.settle());
        const int row = b.model.rowOf(idOf(1));
        QCOMPARE(b.model.content(row).badges.size(), std::size_t(1));
        QCOMPARE(b.model.content(row).badges[0].text, QStringLiteral("Slo-mo"));
        QCOMPARE(b.model.content(row).resolution, QStringLiteral("1080×1920"));
        QCOMPARE(b.model.content(row).aspect, 1080.0 / 1920);
        // The grid leaves out what only list columns show, and the list has it again.
        b.model.setGrouping(BrowserGrouping::all, true);
        QVERIFY(b.model.content(row).resolution.isEmpty());
        QCOMPARE(b.model.content(row).aspect, 1080.0 / 1920);
        b.model.setGrouping(BrowserGrouping::all, false);
        QCOMPARE(b.model.content(row).resolution, QStringLiteral("1080×1920"));

        items[1].risks.push_back(MediaRisk::dolbyVision(8));
        b.list.updateItems({items[1]});
        QVERIFY(b.settle());
        const CellContent updated = b.model.content(b.model.rowOf(idOf(1)));
        QCOMPARE(updated.badges.size(), std::size_t(2));
        QCOMPARE(updated.badges[1].tone, MediaCellBadge::Tone::caveat);
        QVERIFY(b.model.content(b.model.rowOf(idOf(0))).badges.empty());

        // A file's finished copy is never in the library.
        b.model.setChoices({.importIntoLibrary = true});
        MediaRowContext context = plainContext();
        context.jobs.insert_or_assign(items[2].id(), jobFor(items[2], JobStatus::completed));
        b.list.setContext(context);
        QVERIFY(b.settle());
        QCOMPARE(b.model.content(b.model.rowOf(idOf(2))).statusHelp,
                 QStringLiteral("Done: the compressed copy is in the Compressed folder"));
    }

    // A cell drawn before is drawn with its item's new values once the item changes, and only it.
    void aChangedItemIsDrawnWithItsNewValues() {
        CollectionBench b;
        QVERIFY(b.showSorted(30, 600));
        const int row = b.model.rowOf(idOf(0));
        const QRect cell = b.view.visualRect(row), neighbour = b.view.visualRect(b.model.rowOf(idOf(1)));
        QVERIFY(!cell.isEmpty() && !neighbour.isEmpty());
        const QImage before = b.view.viewport()->grab().toImage();
        QSignalSpy updated(&b.model, &CollectionDataSource::rowsUpdated);

        auto changed = CollectionBench::items(30)[0];
        changed.sizeBytes = 1'500'000; // still the smallest: the cell stays where it is
        b.list.updateItems({changed});
        QVERIFY(b.settle());
        QCOMPARE(updated.count(), 1);
        QCOMPARE(b.model.rowOf(idOf(0)), row);
        const QImage after = b.view.viewport()->grab().toImage();
        QVERIFY(before.copy(cell) != after.copy(cell));
        QCOMPARE(after.copy(neighbour), before.copy(neighbour));
    }

    void selectionFollowsClicksAndSurvivesResorting() {
        CollectionBench b;
        b.list.setItems(CollectionBench::items(30));
        QVERIFY(b.settle());
        b.list.setSort({MediaSortKey::size, true});
        QVERIFY(b.settle());
        b.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.view));
        QSignalSpy published(&b.view, &MediaCollectionView::selectionChanged);

        click(b.view, 2);
        QCOMPARE(b.view.selection(), (std::set<std::string>{idOf(2)}));
        click(b.view, 5, Qt::ControlModifier);
        QCOMPARE(b.view.selection(), (std::set<std::string>{idOf(2), idOf(5)}));
        click(b.view, 2, Qt::ControlModifier); // toggles off
        QCOMPARE(b.view.selection(), (std::set<std::string>{idOf(5)}));
        click(b.view, 5);
        click(b.view, 7, Qt::ShiftModifier); // from the anchor, 5
        QCOMPARE(b.view.selection(), (std::set<std::string>{idOf(5), idOf(6), idOf(7)}));
        QCOMPARE(published.count(), 5);

        // Largest first now: the same items stay selected, in their new places.
        b.list.setSort({MediaSortKey::size, false});
        QVERIFY(b.settle());
        QCOMPARE(b.view.selection(), (std::set<std::string>{idOf(5), idOf(6), idOf(7)}));
        QCOMPARE(b.view.orderedSelection(), (std::vector<std::string>{idOf(7), idOf(6), idOf(5)}));
        QCOMPARE(b.model.rowOf(idOf(7)), 22);
        QCOMPARE(published.count(), 5); // nothing to tell the host

        // Empty space clears.
        QTest::mouseClick(b.view.viewport(), Qt::LeftButton, {}, QPoint(815, 595));
        b.view.verticalScrollBar()->setValue(b.view.verticalScrollBar()->maximum());
        QTest::mouseClick(b.view.viewport(), Qt::LeftButton, {}, QPoint(815, 595));
        QVERIFY(b.view.selection().empty());
    }

    void keysMoveExtendSelectAllPreviewAndRemove() {
        CollectionBench b;
        b.list.setItems(CollectionBench::items(30));
        b.list.setSort({MediaSortKey::size, true});
        QVERIFY(b.settle());
        b.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.view));
        const int columns = b.view.flowLayout().columns();
        QCOMPARE(columns, 6);
        click(b.view, 0);
        QTest::keyClick(&b.view, Qt::Key_Right);
        QCOMPARE(b.view.selection(), (std::set<std::string>{idOf(1)}));
        QTest::keyClick(&b.view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(b.view.selection(), (std::set<std::string>{idOf(1), idOf(2)}));
        QTest::keyClick(&b.view, Qt::Key_Down);
        QCOMPARE(b.view.selection(), (std::set<std::string>{idOf(2 + columns)}));

        QSignalSpy previews(&b.view, &MediaCollectionView::previewRequested);
        QSignalSpy removals(&b.view, &MediaCollectionView::removeRequested);
        QTest::keyClick(&b.view, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(int(b.view.selection().size()), 30);
        QTest::keyClick(&b.view, Qt::Key_Space);
        QCOMPARE(previews.count(), 1);
        QCOMPARE(previews.at(0).at(0).value<std::string>(), idOf(0)); // first in display order
        QTest::keyClick(&b.view, Qt::Key_Delete);
        QCOMPARE(removals.count(), 1);
        QCOMPARE(int(removals.at(0).at(0).value<std::set<std::string>>().size()), 30);

        QTest::mouseDClick(b.view.viewport(), Qt::LeftButton, {}, b.view.visualRect(3).center());
        QCOMPARE(previews.count(), 2);
        QCOMPARE(previews.at(1).at(0).value<std::string>(), idOf(3));
    }

    // In a grid grouped by month the arrow keys go to the tile drawn below or above, across headers.
    void upAndDownFollowTheGridAsDrawn() {
        CollectionBench b;
        // Nine items of February over two lines of six, then three of January.
        std::vector<MediaItem> items;
        for (int i = 0; i < 12; ++i) {
            auto item = CollectionBench::items(12)[std::size_t(i)];
            item.creationDate = fromUtc(2024, i < 9 ? 2 : 1, 20 - i);
            items.push_back(item);
        }
        b.list.setItems(items);
        b.list.setSort({MediaSortKey::date, false});
        b.model.setGrouping(BrowserGrouping::months, true);
        QVERIFY(b.settle());
        b.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.view));
        QCOMPARE(b.view.flowLayout().columns(), 6);
        QCOMPARE(b.model.sectionStarts(), (std::vector<int>{0, 9}));

        click(b.view, 7); // February's second line, second column
        QTest::keyClick(&b.view, Qt::Key_Down);
        QCOMPARE(b.view.selection(), (std::set<std::string>{b.model.id(10)}));
        QTest::keyClick(&b.view, Qt::Key_Up);
        QCOMPARE(b.view.selection(), (std::set<std::string>{b.model.id(7)}));
        QTest::keyClick(&b.view, Qt::Key_Up);
        QCOMPARE(b.view.selection(), (std::set<std::string>{b.model.id(1)}));
    }

    // The grid's tiles grow with its width: content that overflows only when the bar is hidden keeps
    // the bar, instead of hiding and showing it again at every turn of the event loop.
    void aBarThatOnlyItsOwnWidthMakesNeedlessStays() {
        CollectionBench b;
        b.list.setItems(CollectionBench::items(30));
        QVERIFY(b.settle());
        b.view.resize(760, 600);
        b.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.view));
        const int wide = b.view.contentsRect().width();
        BrowserFlowLayout layout = b.view.flowLayout();
        layout.setWidth(wide - b.view.verticalScrollBar()->sizeHint().width());
        const double beside = layout.totalHeight();
        layout.setWidth(wide);
        const double alone = layout.totalHeight();
        QVERIFY(alone - beside >= 4); // the same columns, larger tiles
        const int frame = b.view.height() - b.view.viewport()->height();

        struct Resizes : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                count += event->type() == QEvent::Resize;
                return false;
            }
        } resizes;
        const auto settled = [&] {
            for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
            resizes.count = 0;
            for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
            return resizes.count == 0;
        };
        b.view.viewport()->installEventFilter(&resizes);
        b.view.resize(760, int((beside + alone) / 2) + frame);
        QVERIFY(settled());
        QVERIFY(b.view.verticalScrollBar()->isVisible());

        // Room for the larger tiles: the bar goes.
        b.view.resize(760, int(std::ceil(alone)) + frame + 2);
        QVERIFY(settled());
        QVERIFY(!b.view.verticalScrollBar()->isVisible());
    }

    // A new sort shows the list from its top; values that change in place leave the scroll alone.
    void aNewSortReturnsToTheTop() {
        CollectionBench b;
        QVERIFY(b.showSorted(60, 300));
        b.view.verticalScrollBar()->setValue(400);
        auto renamed = CollectionBench::items(60)[30];
        renamed.filename = "renamed.mov";
        b.list.updateItems({renamed});
        QVERIFY(b.settle());
        QCOMPARE(b.view.verticalScrollBar()->value(), 400);

        b.list.setSort({MediaSortKey::size, false});
        QVERIFY(b.settle());
        QCOMPARE(b.view.verticalScrollBar()->value(), 0);
    }

    void thumbnailsAreAskedForVisibleCellsAndGivenUpWhenScrolledAway() {
        // Outlives the view, which gives up its loads when it goes.
        ScriptedThumbnails thumbnails;
        CollectionBench b;
        b.view.setThumbnails(&thumbnails);
        QVERIFY(b.showSorted(60, 300));
        // 132-point tiles ask for side 160; three rows meet a 300-point view, and one more is asked
        // for ahead. The rows ahead may be asked for a turn after the visible ones.
        QTRY_COMPARE_WITH_TIMEOUT(int(thumbnails.requests.size()), 24, test::workLimitMs);
        for (const auto& request : thumbnails.requests) QCOMPARE(request.side, 160);
        QCOMPARE(int(b.view.pendingThumbnails()), 24);

        // An answer draws the cell and ends its load; a cached picture is not asked for again.
        thumbnails.putInCache(MediaSource::file("/videos/v00.mov"), 160, ScriptedThumbnails::picture(Qt::red));
        thumbnails.answer(0, ScriptedThumbnails::picture(Qt::red));
        QCOMPARE(int(b.view.pendingThumbnails()), 23);

        b.view.verticalScrollBar()->setValue(b.view.verticalScrollBar()->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(thumbnails.requests.size() > 24, test::workLimitMs);
        for (int i = 1; i < 24; ++i) QVERIFY2(thumbnails.requests[std::size_t(i)].cancelled, "scrolled away, still asked");
        // A late answer of a load given up changes nothing.
        const auto pending = b.view.pendingThumbnails();
        thumbnails.answer(1, QImage());
        QCOMPARE(b.view.pendingThumbnails(), pending);

        const std::size_t before = thumbnails.requests.size();
        b.view.setStyle(BrowserLayout::list);
        QTRY_VERIFY_WITH_TIMEOUT(thumbnails.requests.size() > before, test::workLimitMs);
        QCOMPARE(thumbnails.requests.back().side, 64);
        // A cell asked again at the new side drops the answer of its first load, which was given up.
        std::optional<std::size_t> overtaken;
        for (std::size_t i = 0; i < before && !overtaken; ++i)
            for (std::size_t j = before; j < thumbnails.requests.size(); ++j)
                if (thumbnails.requests[i].cancelled && thumbnails.requests[i].source == thumbnails.requests[j].source &&
                    !thumbnails.requests[j].cancelled)
                    overtaken = i;
        QVERIFY2(overtaken, "no cell was asked again at the new side");
        const auto waiting = b.view.pendingThumbnails();
        thumbnails.answer(*overtaken, ScriptedThumbnails::picture(Qt::blue));
        QCOMPARE(b.view.pendingThumbnails(), waiting);
        b.view.setStyle(BrowserLayout::grid);
        b.view.setTileSize(200);
        QCOMPARE(b.view.thumbnailSide(), 256);
    }

    // A list narrower than the columns that always stay scrolls sideways: the titles move with the
    // rows and the last column comes into view.
    void aNarrowListScrollsSidewaysWithItsTitles() {
        CollectionBench b;
        QVERIFY(b.showSorted(6, 400));
        b.view.setStyle(BrowserLayout::list);
        b.view.resize(420, 400);
        QScrollBar* across = b.view.horizontalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(across->maximum() > 0, test::workLimitMs);
        const ListColumns::Column* last = &b.view.columns().visible().back();
        QCOMPARE(last->key, MediaSortKey::savings);
        across->setValue(across->maximum());
        const int left = across->value();
        QCOMPARE(b.view.findChild<ListHeader*>()->x(), -left);
        QVERIFY(last->x + last->width - left <= b.view.viewport()->width());
        QCOMPARE(b.view.visualRect(2).left(), -left);
    }

    // A file that cannot be read says so in its Status column, in full at the usual font and at a
    // larger one; pointing at the row tells why.
    void anUnreadableFileSaysSoInItsStatusColumn() {
        CollectionBench b;
        auto items = CollectionBench::items(3);
        const std::string why = "\u201Cv01.mov\u201D could not be read as a video.";
        items[1].metadata = MediaItem::MetadataState::failed(why);
        b.list.setItems(items);
        b.list.setSort({MediaSortKey::size, true});
        QVERIFY(b.settle());
        const CellContent broken = b.model.content(1);
        QCOMPARE(broken.statusText, QStringLiteral("Cannot be read"));
        QCOMPARE(broken.statusHelp, QString::fromStdString(why));
        QVERIFY(b.model.content(0).statusText.isEmpty());

        b.view.setStyle(BrowserLayout::list);
        b.view.resize(900, 300);
        b.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.view));
        b.view.horizontalScrollBar()->setValue(b.view.horizontalScrollBar()->maximum());
        const ListColumns::Column* status = b.view.columns().column(MediaSortKey::status);
        QVERIFY(status);
        auto statusCell = [&](int row) {
            const QRect cell = b.view.visualRect(row);
            return QRect(cell.left() + int(status->x), cell.top(), int(status->width), cell.height());
        };
        // Beside a readable file's dash.
        const QImage shot = b.view.viewport()->grab().toImage();
        QVERIFY(shot.copy(statusCell(1)) != shot.copy(statusCell(0)));

        // The text after the status glyph, in the body font the columns grow with.
        for (const double factor : {1.0, 1.5}) {
            QFont font = Typography::font(TextStyle::body);
            if (font.pixelSize() > 0) font.setPixelSize(qRound(font.pixelSize() * factor));
            else font.setPointSizeF(font.pointSizeF() * factor);
            ListColumns columns;
            columns.update(1000, false, QFontInfo(font).pixelSize() / 13.0);
            const ListColumns::Column* column = columns.column(MediaSortKey::status);
            QVERIFY(column);
            const double needed = QFontMetricsF(font).horizontalAdvance(broken.statusText) + 21;
            QVERIFY2(needed <= column->width,
                     qPrintable(QStringLiteral("%1 in %2 at %3\u00d7").arg(needed).arg(column->width).arg(factor)));
        }
    }

    // Pictures are cut to their cells off the main thread; a cell shows its picture once cut.
    void picturesAreCutOffTheMainThreadThenDrawn() {
        ScriptedThumbnails thumbnails;
        CollectionBench b;
        b.view.setThumbnails(&thumbnails);
        thumbnails.putInCache(MediaSource::file("/videos/v00.mov"), 160, ScriptedThumbnails::picture(Qt::red, {320, 180}));
        QVERIFY(b.showSorted(4, 300));
        const QPoint middle = b.view.visualRect(0).center();
        QTRY_COMPARE_WITH_TIMEOUT(QColor(b.view.viewport()->grab().toImage().pixel(middle)), QColor(Qt::red), test::workLimitMs);
        QCOMPARE(b.view.picturesBeingCut(), 0);
        // A cell without a picture keeps its placeholder.
        QVERIFY(QColor(b.view.viewport()->grab().toImage().pixel(b.view.visualRect(1).center())) != QColor(Qt::red));
    }

    // A picture made ahead of the scroll reaches the cache without an answer to the view. When it
    // lands after its cell was drawn without it, the next look draws the cell again with it; before,
    // a library item that arrived while the program ran could stay blank until the layout changed.
    void aPictureThatLandsAfterItsCellWasDrawnIsDrawn() {
        ScriptedThumbnails thumbnails;
        CollectionBench b;
        b.view.setThumbnails(&thumbnails);
        QVERIFY(b.showSorted(60, 300));
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnails.requests.empty(), test::workLimitMs);
        const QRect first = b.view.visualRect(0);
        QVERIFY(QColor(b.view.viewport()->grab().toImage().pixel(first.center())) != QColor(Qt::red));

        // Paints of the first cell from now on; a grab would paint it itself.
        struct PaintWatch : QObject {
            QRect cell;
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && static_cast<QPaintEvent*>(event)->region().contains(cell.center())) ++paints;
                return false;
            }
        } watch;
        watch.cell = first.translated(0, -1);
        b.view.viewport()->installEventFilter(&watch);
        thumbnails.putInCache(MediaSource::file("/videos/v00.mov"), 160, ScriptedThumbnails::picture(Qt::red, {320, 180}));
        // Any look will do; a step of one point draws only the strip that scrolls in.
        b.view.verticalScrollBar()->setValue(1);
        // A look and a paint take a few milliseconds of the main thread, even on a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(watch.paints > 0 && b.view.picturesBeingCut() == 0, 10'000);
        b.view.viewport()->removeEventFilter(&watch);
        QCOMPARE(QColor(b.view.viewport()->grab().toImage().pixel(b.view.visualRect(0).center())), QColor(Qt::red));
    }

    // A cell whose item has no picture names the item instead, laid out off the main thread as a
    // picture is cut; a cell still waiting for its picture shows no name.
    void aCellWithoutAPictureShowsItsName() {
        ScriptedThumbnails thumbnails;
        CollectionBench b;
        b.view.setThumbnails(&thumbnails);
        QVERIFY(b.showSorted(4, 300));
        QTRY_VERIFY_WITH_TIMEOUT(thumbnails.requests.size() >= 2, test::workLimitMs);
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < thumbnails.requests.size() && !first; ++i)
            if (thumbnails.requests[i].source == MediaSource::file("/videos/v00.mov")) first = i;
        QVERIFY(first);
        thumbnails.answer(*first, QImage());
        // Pixels across the middle of the picture's placeholder, where the name goes, that differ from its colour.
        auto inked = [&](int row) {
            const QImage shot = b.view.viewport()->grab().toImage();
            const QRectF area = MediaCellPainter::nameArea(b.view.visualRect(row), 1920.0 / 1080);
            const QRect inside = QRectF(area.left(), area.center().y() - 4, area.width(), 8).toAlignedRect();
            const QRgb ground = shot.pixel(inside.topLeft());
            int count = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x) count += shot.pixel(x, y) != ground;
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(inked(0) > 20, test::workLimitMs);
        QCOMPARE(inked(1), 0);
        QCOMPARE(b.view.picturesBeingCut(), 0);
    }

    void scrollPlaceIsKeptPerList() {
        CollectionBench b;
        QVERIFY(b.showSorted(60, 300));
        b.view.setPlaces(&b.list.savedPlaces(), "videos");
        b.view.verticalScrollBar()->setValue(400);
        const auto saved = b.list.savedPlaces().at("videos");
        // The first row whose bottom lies below the top: the third, of 132-point tiles.
        QCOMPARE(saved.anchor, idOf(12));
        QCOMPARE(saved.offset, 400.0 - b.view.flowLayout().itemFrame(0, 12).top());

        b.view.setPlaces(&b.list.savedPlaces(), "other");
        QCOMPARE(b.view.verticalScrollBar()->value(), 0);
        b.view.setPlaces(&b.list.savedPlaces(), "videos");
        QCOMPARE(b.view.verticalScrollBar()->value(), 400);
    }

    // Coming back to a list whose rows are not there yet, its place waits for them: rows that arrive
    // within 10 seconds show it; later ones, or new rows without its row, start at the top.
    void aKeptPlaceWaitsForItsRowsTenSecondsAtMost() {
        CollectionBench b;
        auto now = std::chrono::steady_clock::time_point{};
        b.view.setPlaceClock([&] { return now; });
        QVERIFY(b.showSorted(60, 300));
        b.view.setPlaces(&b.list.savedPlaces(), "videos");
        b.view.verticalScrollBar()->setValue(400);
        const BrowserPlace kept = b.list.savedPlaces().at("videos");
        struct Case {
            const char* name;
            std::chrono::seconds wait;
            std::vector<int> arrivals; // row counts, one list after the other
            int top;
        };
        const Case cases[] = {
            {"rows in time", std::chrono::seconds(9), {60}, 400},
            {"rows too late", std::chrono::seconds(10), {60}, 0},
            {"new rows without its row", std::chrono::seconds(0), {8, 60}, 0},
        };
        for (const auto& c : cases) {
            b.view.setPlaces(&b.list.savedPlaces(), "other");
            b.list.setItems(CollectionBench::items(5));
            QVERIFY2(b.settle(), c.name);
            b.list.savedPlaces()["videos"] = kept;
            b.view.setPlaces(&b.list.savedPlaces(), "videos");
            now += c.wait;
            for (int count : c.arrivals) {
                b.list.setItems(CollectionBench::items(count));
                QVERIFY2(b.settle(), c.name);
            }
            QVERIFY2(b.view.verticalScrollBar()->value() == c.top,
                     qPrintable(QString("%1: at %2").arg(c.name).arg(b.view.verticalScrollBar()->value())));
        }
    }

    void cellNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("done with a saving") << QStringLiteral("a.mov") << QStringLiteral("12 MB") << true << int(StatusLabelKind::Case::done)
                                            << QStringLiteral("a.mov, 12 MB, HDR, saves 40%, Done");
        QTest::newRow("no status") << QStringLiteral("a.mov") << QStringLiteral("12 MB") << true << int(StatusLabelKind::Case::none)
                                   << QStringLiteral("a.mov, 12 MB, HDR, saves 40%");
        QTest::newRow("nothing known") << QStringLiteral("") << QStringLiteral("—") << false << int(StatusLabelKind::Case::none) << QStringLiteral("…, HDR");
    }
    void cellNames() {
        QFETCH(QString, name);
        QFETCH(QString, size);
        QFETCH(bool, saves);
        QFETCH(int, status);
        QFETCH(QString, spoken);
        CellContent content;
        content.name = name;
        content.size = size;
        content.badges = {CellBadge{"HDR"}};
        content.hasSavings = saves;
        content.savings = "40%";
        content.status = {StatusLabelKind::Case(status)};
        QCOMPARE(MediaCollectionAccessible::cellName(content), spoken);
    }

    // Screen readers see one selectable item per row, named by its label, that follows its row
    // through a re-sort.
    void cellsAreItemsForAssistiveTechnology() {
        CollectionBench b;
        QVERIFY(b.showSorted(12, 400));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&b.view);
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Videos"));
        QCOMPARE(list->childCount(), 12);
        QAccessibleInterface* cell = list->child(3);
        QCOMPARE(cell->role(), QAccessible::ListItem);
        QCOMPARE(cell->text(QAccessible::Name), MediaCollectionAccessible::cellName(b.model.content(3)));
        QVERIFY(cell->text(QAccessible::Name).startsWith("v03.mov, "));
        QCOMPARE(list->indexOfChild(cell), 3);
        QVERIFY(!cell->state().selected);

        QSignalSpy published(&b.view, &MediaCollectionView::selectionChanged);
        cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(b.view.selection(), (MediaCollectionView::Selection{idOf(3)}));
        QCOMPARE(published.count(), 1);
        QVERIFY(cell->state().selected);

        b.list.setSort({MediaSortKey::size, false});
        QVERIFY(b.settle());
        QCOMPARE(list->indexOfChild(cell), 8);
        QVERIFY(cell->text(QAccessible::Name).startsWith("v03.mov, "));
    }
};

SHRINKWELL_QTEST_MAIN(CollectionViewTest)
#include "CollectionViewTest.moc"
