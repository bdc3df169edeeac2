#include "ui/collection/BrowserFlowLayout.h"
#include "ui/collection/CollectionGeometry.h"
#include "ui/collection/CollectionSections.h"
#include "ui/collection/ListColumns.h"
#include "ui/collection/MediaCollectionView.h"
#include "ui/support/QtTestMain.h"

#include <QtTest>

#include <ctime>

using namespace shrinkwell;

namespace {

TimePoint localDate(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm));
}

// Ten rows in one section, as the rows are after grouping was switched off.
class UngroupedRows final : public CollectionDataSource {
public:
    int count() const override { return 10; }
    const std::string& id(int) const override { return id_; }
    int rowOf(const std::string&) const override { return 0; }
    const CellContent& content(int) const override {
        static const CellContent none;
        return none;
    }
    const std::vector<int>& sectionStarts() const override { return starts_; }
    const std::vector<std::string>& sectionTitles() const override { return titles_; }
    QString sectionDetail(int) const override { return {}; }
    bool isPhotos() const override { return false; }

private:
    std::string id_ = "row";
    std::vector<int> starts_{0};
    std::vector<std::string> titles_;
};

} // namespace

class CollectionLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gridMeasure_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("minimumTile");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("side");
        QTest::newRow("812 wide, 132 minimum") << 812.0 << 132.0 << 6 << 133.0;
        QTest::newRow("narrower than one tile") << 100.0 << 132.0 << 1 << 88.0;
        QTest::newRow("no width") << 0.0 << 132.0 << 1 << 1.0;
        QTest::newRow("just two") << 276.0 << 132.0 << 2 << 132.0;
    }
    void gridMeasure() {
        QFETCH(double, width);
        QFETCH(double, minimumTile);
        QFETCH(int, columns);
        QFETCH(double, side);
        BrowserFlowLayout layout;
        layout.setStyle(BrowserLayout::grid);
        layout.setMinimumTile(minimumTile);
        layout.setSections({20}, false);
        layout.setWidth(width);
        QCOMPARE(layout.columns(), columns);
        QCOMPARE(layout.tile().width(), side);
        QCOMPARE(layout.tile().height(), side);
        QCOMPARE(layout.itemFrame(0, 0).topLeft(), QPointF(6, 6));
        if (columns > 1) QCOMPARE(layout.itemFrame(0, 1).x(), 6 + side);
        QCOMPARE(layout.itemFrame(0, columns).y(), 6 + side);
    }

    void emptyListHeights_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("headers");
        QTest::addColumn<double>("height");
        QTest::newRow("grid") << int(BrowserLayout::grid) << false << 12.0;
        QTest::newRow("grid with headers") << int(BrowserLayout::grid) << true << 50.0;
        QTest::newRow("list") << int(BrowserLayout::list) << false << 0.0;
    }
    void emptyListHeights() {
        QFETCH(int, style);
        QFETCH(bool, headers);
        QFETCH(double, height);
        BrowserFlowLayout layout;
        layout.setStyle(BrowserLayout(style));
        layout.setSections({}, headers);
        layout.setWidth(800);
        QCOMPARE(layout.totalHeight(), height);
        QVERIFY(layout.elementsIn(QRectF(0, 0, 800, 600)).empty()); // no header for an empty section
    }

    void sectionsWithHeaders() {
        BrowserFlowLayout layout;
        layout.setStyle(BrowserLayout::list);
        layout.setSections({3, 0, 2}, true);
        layout.setWidth(500);
        // Rows are 38 high and full width; each section's rows start 38 below its top.
        QCOMPARE(layout.itemFrame(0, 0), QRectF(0, 38, 500, 38));
        QCOMPARE(layout.itemFrame(2, 1), QRectF(0, 38 + 3 * 38 + 38 + 38 + 38, 500, 38));
        QCOMPARE(layout.totalHeight(), 3 * 38.0 + 5 * 38);
        std::vector<std::pair<int, int>> seen;
        for (const auto& e : layout.elementsIn(QRectF(0, 0, 500, 1000))) seen.emplace_back(e.section, e.item);
        const std::vector<std::pair<int, int>> expected{{0, -1}, {0, 0}, {0, 1}, {0, 2}, {2, -1}, {2, 0}, {2, 1}};
        QCOMPARE(seen, expected);
        // Far down a long list only the rows that meet the rectangle come back.
        layout.setSections({100000}, false);
        const auto few = layout.elementsIn(QRectF(0, 38 * 50000 + 10, 500, 380));
        QCOMPARE(few.front().item, 50000);
        QCOMPARE(int(few.size()), 12); // ten rows meet it, one partly, plus one below
        QCOMPARE(layout.itemAt(QPointF(10, 38 * 50000 + 10)).item, 50000);
        QCOMPARE(layout.itemAt(QPointF(10, 38 * 100000 + 10)).section, -1);
    }

    void listColumns_data() {
        QTest::addColumn<bool>("photos");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("nameLeast");
        QTest::addColumn<double>("statusLeast");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<double>("nameWidth");
        QTest::addColumn<double>("contentWidth");
        const QStringList kept{"Size", "Estimated", "Savings"};
        QTest::newRow("videos at 1000") << false << 1000.0 << 1.0 << 120.0 << 0.0
                                        << QStringList{"Date", "Duration", "Codec", "Size", "Estimated", "Savings", "Status"}
                                        << 220.0 << 1000.0;
        QTest::newRow("photos at 1000") << true << 1000.0 << 1.0 << 120.0 << 0.0
                                        << QStringList{"Date", "Dimensions", "Format", "Size", "Estimated", "Savings", "Status"}
                                        << 186.0 << 1000.0;
        // Duration goes before Status, and Status before the name is squeezed.
        QTest::newRow("videos at 800") << false << 800.0 << 1.0 << 120.0 << 0.0
                                       << QStringList{"Duration", "Size", "Estimated", "Savings", "Status"} << 202.0
                                       << 800.0;
        QTest::newRow("videos at 750") << false << 750.0 << 1.0 << 120.0 << 0.0
                                       << QStringList{"Size", "Estimated", "Savings", "Status"} << 228.0 << 750.0;
        QTest::newRow("videos at 650") << false << 650.0 << 1.0 << 120.0 << 0.0 << kept << 266.0 << 650.0;
        // Narrower, the name stops at its least width: the rows grow wider than the list, which
        // scrolls sideways, and Size, Estimated and Savings stay.
        QTest::newRow("videos at 500") << false << 500.0 << 1.0 << 120.0 << 0.0 << kept << 120.0 << 504.0;
        QTest::newRow("videos at 400, a dozen letters") << false << 400.0 << 1.0 << 150.0 << 0.0 << kept << 150.0 << 534.0;
        // A 1.5x font widens every value column by half and hides none the usual font shows at that
        // width: the name gives way to its least width and the rows scroll sideways.
        QTest::newRow("videos at 1000, 1.5x")
            << false << 1000.0 << 1.5 << 120.0 << 0.0
            << QStringList{"Date", "Duration", "Codec", "Size", "Estimated", "Savings", "Status"} << 120.0 << 1202.0;
        // Status is as wide as its text in the font drawn, where that is more than its usual width.
        QTest::newRow("videos at 1000, wide status text")
            << false << 1000.0 << 1.0 << 120.0 << 140.0
            << QStringList{"Date", "Duration", "Codec", "Size", "Estimated", "Savings", "Status"} << 204.0 << 1000.0;
        QTest::newRow("videos at 600, 1.5x") << false << 600.0 << 1.5 << 150.0 << 0.0 << kept << 150.0 << 666.0;
    }
    void listColumns() {
        QFETCH(bool, photos);
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(double, nameLeast);
        QFETCH(double, statusLeast);
        QFETCH(QStringList, titles);
        QFETCH(double, nameWidth);
        QFETCH(double, contentWidth);
        ListColumns columns;
        columns.update(width, photos, scale, nameLeast, statusLeast);
        QStringList shown;
        for (const auto& c : columns.visible()) shown << c.title;
        QCOMPARE(shown, titles);
        QCOMPARE(columns.nameWidth(), nameWidth);
        QCOMPARE(columns.contentWidth(), contentWidth);
        QCOMPARE(columns.visible().front().x, nameWidth + 66 + 14);
        const auto& last = columns.visible().back();
        QCOMPARE(last.x + last.width, contentWidth - 12);
        if (const auto* status = columns.column(MediaSortKey::status)) QVERIFY(status->width >= statusLeast);
    }

    void monthSections() {
        const std::vector<TimePoint> dates{localDate(2026, 5, 20), localDate(2026, 5, 2), localDate(2026, 3, 9),
                                           localDate(2026, 5, 1), distantPast};
        const auto months = CollectionSections::periods(dates, BrowserGrouping::months);
        QCOMPARE(months.starts, (std::vector<int>{0, 2, 3, 4}));
        QCOMPARE(months.titles.size(), std::size_t(4));
        // Rows out of date order open a repeated section of the same month.
        QCOMPARE(months.titles[0], months.titles[2]);
        QCOMPARE(months.titles[3], std::string("No Date"));
        QCOMPARE(months.counts(5), (std::vector<int>{2, 1, 1, 1}));
        QCOMPARE(months.sectionOf(1), 0);
        QCOMPARE(months.sectionOf(4), 3);

        const auto years = CollectionSections::periods(dates, BrowserGrouping::years);
        QCOMPARE(years.starts, (std::vector<int>{0, 4}));
        QCOMPARE(years.titles, (std::vector<std::string>{"2026", "No Date"}));
        const auto all = CollectionSections::periods(dates, BrowserGrouping::all);
        QCOMPARE(all.starts, std::vector<int>{0});
        QVERIFY(all.titles.empty());
    }

    // Between a change of the rows and the next layout pass, the layout still has the sections of
    // before: cells of sections the rows no longer have name no row.
    void aStaleLayoutNamesNoRowOfAMissingSection() {
        BrowserFlowLayout layout;
        layout.setStyle(BrowserLayout::grid);
        layout.setSections({4, 3, 3}, true);
        layout.setWidth(812);
        UngroupedRows rows;
        CollectionGeometry geometry(layout);
        geometry.setSource(&rows);
        QCOMPARE(geometry.rowOf(2, 1), -1);
        QCOMPARE(geometry.rowAt(layout.itemFrame(2, 1).center()), -1);
        std::vector<int> named;
        for (const auto& cell : geometry.cellsIn(QRectF(0, 0, 812, layout.totalHeight()))) named.push_back(cell.row);
        QCOMPARE(named, (std::vector<int>{0, 1, 2, 3}));
    }

    void sortClicks() {
        struct Case {
            MediaSort current;
            MediaSortKey clicked;
            MediaSort expected;
        };
        using K = MediaSortKey;
        const Case cases[] = {
            {{K::date, false}, K::date, {K::date, true}},
            {{K::name, true}, K::name, {K::name, false}},
            {{K::date, false}, K::name, {K::name, true}},
            {{K::date, false}, K::codec, {K::codec, true}},
            {{K::date, false}, K::status, {K::status, true}},
            {{K::name, true}, K::size, {K::size, false}},
            {{K::name, true}, K::savings, {K::savings, false}},
        };
        for (const Case& c : cases) QCOMPARE(MediaCollectionView::nextSort(c.current, c.clicked), c.expected);
    }
};

SHRINKWELL_QTEST_MAIN(CollectionLayoutTest)
#include "CollectionLayoutTest.moc"
