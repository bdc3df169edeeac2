/*
 * Checks how a wrapping layout measures and places items, first through static functions on plain
 * sizes, then as a real layout on a widget. Measuring yields a size for a proposed width, and
 * placing is fed that size back, so both have to break lines at the same items. The spacing is 6
 * both ways throughout.
 */
#include "ui/originals/FlowLayout.h"
#include "ui/support/QtTestMain.h"

#include <QTest>
#include <QWidget>

using namespace shrinkwell;

namespace {

std::vector<QSize> sizesOfWidths(const QList<int>& widths, int height = 20) {
    std::vector<QSize> sizes;
    for (int w : widths) sizes.emplace_back(w, height);
    return sizes;
}

} // namespace

class FlowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void sizeThatFits_data() {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("proposed"); // -1: no width proposed
        QTest::addColumn<QSize>("expected");
        QTest::newRow("nothing") << QList<int>{} << 100 << QSize(0, 0);
        // 60 + 6 + 30 makes 96, and another 6 + 50 would reach 152, past 100. The width reported
        // is the longest line, not the proposal.
        QTest::newRow("60 and 30 on a line, 50 wraps") << QList<int>{60, 30, 50} << 100 << QSize(96, 20 + 6 + 20);
        QTest::newRow("ends exactly on the edge") << QList<int>{60, 34} << 100 << QSize(100, 20);
        QTest::newRow("one point past the edge wraps") << QList<int>{60, 35} << 100 << QSize(60, 46);
        // The reported width stops at the proposed 100 although the item is 150 wide.
        QTest::newRow("a wide first item never wraps") << QList<int>{150} << 100 << QSize(100, 20);
        QTest::newRow("no width: one line") << QList<int>{60, 30, 50} << -1 << QSize(60 + 30 + 50 + 2 * 6, 20);
    }
    void sizeThatFits() {
        QFETCH(QList<int>, widths);
        QFETCH(int, proposed);
        QFETCH(QSize, expected);
        auto width = proposed < 0 ? std::nullopt : std::optional<int>(proposed);
        QCOMPARE(FlowLayout::sizeThatFits(sizesOfWidths(widths), width, 6, 6), expected);
    }

    // Placing within the reported width breaks before the same items, and short items hang from
    // their line's top.
    void placementMatchesMeasuring() {
        std::vector<QSize> sizes{{60, 22}, {30, 20}, {50, 20}, {150, 20}};
        const QSize fits = FlowLayout::sizeThatFits(sizes, 100, 6, 6);
        const auto frames = FlowLayout::place(sizes, QRect(QPoint(8, 6), fits), 6, 6);
        QCOMPARE(frames[0], QRect(8, 6, 60, 22));
        QCOMPARE(frames[1], QRect(74, 6, 30, 20));
        QCOMPARE(frames[2], QRect(8, 6 + 22 + 6, 50, 20));
        QCOMPARE(frames[3], QRect(8, 6 + 22 + 6 + 20 + 6, 150, 20)); // alone on its line, sticking out
        // QRect::bottom() is one less than the edge: 79 + 1 - 6 gives 74, the 22 + 6 + 20 + 6 + 20
        // that was measured.
        QCOMPARE(frames[3].bottom() + 1 - 6, fits.height());
    }

    void aWidgetGrowsTallerAsItNarrows() {
        QWidget box;
        auto* flow = new FlowLayout(6, 6, &box);
        flow->setContentsMargins(8, 6, 8, 6);
        for (int i = 0; i < 6; ++i) {
            auto* item = new QWidget;
            item->setFixedSize(50, 20);
            flow->addWidget(item);
        }
        QCOMPARE(flow->heightForWidth(16 + 6 * 50 + 5 * 6), 32);
        QCOMPARE(flow->heightForWidth(16 + 3 * 50 + 2 * 6), 6 + 20 + 6 + 20 + 6);
        QCOMPARE(flow->minimumSize(), QSize(50 + 16, 20 + 12));
        box.resize(16 + 2 * 50 + 6, flow->heightForWidth(16 + 2 * 50 + 6));
        // The box is never shown, so the layout has to be run by hand before a geometry is read.
        flow->activate();
        // Two items fit on a line, so the sixth is second on line three: x is 8 + 50 + 6.
        QCOMPARE(box.findChildren<QWidget*>().last()->geometry(), QRect(64, 6 + 2 * 26, 50, 20));
    }
};

SHRINKWELL_QTEST_MAIN(FlowLayoutTest)
#include "FlowLayoutTest.moc"
