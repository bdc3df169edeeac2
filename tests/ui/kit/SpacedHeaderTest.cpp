#include "ui/kit/SpacedHeader.h"
#include "ui/support/QtTestMain.h"

#include <QImage>
#include <QStandardItemModel>
#include <QTableView>

using namespace shrinkwell;

namespace {

// The columns of the header's picture that hold title ink: the titles are painted pure red.
std::vector<int> inkColumns(const QImage& picture) {
    std::vector<int> columns;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() - std::max(c.green(), c.blue()) > 60) {
                columns.push_back(x);
                break;
            }
        }
    return columns;
}

} // namespace

class SpacedHeaderTest : public QObject {
    Q_OBJECT

private slots:
    // A title set to its column's right edge and the next one set to the left keep a clear gap
    // between them, at each font size the window is used at, and each title shows whole.
    void adjacentTitlesNeverTouch() {
        QStandardItemModel model(1, 2);
        model.setHorizontalHeaderLabels({"Saved", "Finished"});
        model.setHeaderData(0, Qt::Horizontal, QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter)),
                            Qt::TextAlignmentRole);
        model.setHeaderData(1, Qt::Horizontal, QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter)),
                            Qt::TextAlignmentRole);
        QTableView table;
        table.setHorizontalHeader(new SpacedHeader(&table));
        table.setModel(&model);
        QPalette palette = table.horizontalHeader()->palette();
        palette.setColor(QPalette::ButtonText, Qt::red);
        table.horizontalHeader()->setPalette(palette);
        QVERIFY(table.horizontalHeader()->sectionsClickable());
        table.resize(600, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        for (const int pixels : {13, 16, 20}) {
            QFont font = table.font();
            font.setPixelSize(pixels);
            table.horizontalHeader()->setFont(font);
            table.setColumnWidth(0, table.horizontalHeader()->sectionSizeHint(0));
            table.setColumnWidth(1, table.horizontalHeader()->sectionSizeHint(1));
            const QImage picture = table.horizontalHeader()->grab().toImage();
            const int boundary = table.horizontalHeader()->sectionViewportPosition(1);
            const auto ink = inkColumns(picture);
            const auto right = std::lower_bound(ink.begin(), ink.end(), boundary);
            QVERIFY(right != ink.begin() && right != ink.end());
            const int gap = *right - *std::prev(right) - 1;
            QVERIFY2(gap >= 2 * SpacedHeader::padding, qPrintable(QStringLiteral("%1 px at %2 px").arg(gap).arg(pixels)));

            // The hinted width has room for the padding too: the title shows whole, with the very ink
            // it has in a column with room to spare, not shortened.
            const auto titleInk = [&] {
                const int start = table.horizontalHeader()->sectionViewportPosition(1);
                std::vector<int> fromStart;
                for (const int x : inkColumns(table.horizontalHeader()->grab().toImage()))
                    if (x >= start) fromStart.push_back(x - start);
                return fromStart;
            };
            const auto hinted = titleInk();
            table.setColumnWidth(1, table.horizontalHeader()->sectionSizeHint(1) + 200);
            QVERIFY2(hinted == titleInk(), qPrintable(QStringLiteral("shortened at %1 px").arg(pixels)));
        }
    }
};

SHRINKWELL_QTEST_MAIN(SpacedHeaderTest)
#include "SpacedHeaderTest.moc"
