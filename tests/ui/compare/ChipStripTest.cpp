// The Compare header's column chips: as wide as the chips where the header has room; narrower, the
// chips scroll and arrows at the ends say so and reach the rest.
#include "ui/compare/ChipStrip.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

namespace shrinkwell {

class ChipStripTest : public QObject {
    Q_OBJECT

    // A header of `width` with six chips, a notice beside them and the room after them.
    struct Header {
        QWidget bar;
        ChipStrip* strip = new ChipStrip;
        std::vector<QToolButton*> chips;
        explicit Header(int width) {
            auto* row = new QHBoxLayout(&bar);
            row->addWidget(strip);
            row->addStretch(1);
            row->addWidget(new QLabel(QStringLiteral("Added to Queue: Medium")));
            for (int i = 0; i < 6; ++i) {
                auto* chip = new QToolButton(strip->content());
                chip->setText(QStringLiteral("%1  Medium").arg(i + 1));
                strip->insertChip(i, chip);
                chips.push_back(chip);
            }
            bar.resize(width, 40);
            bar.show();
        }
        // The chip lies wholly inside the strip's visible part.
        bool shows(QWidget* chip) const {
            const QRect inStrip(chip->mapTo(strip, QPoint(0, 0)), chip->size());
            const QRect seen = strip->rect().adjusted(strip->backButton()->isVisible() ? strip->backButton()->width() : 0, 0,
                                                      strip->forwardButton()->isVisible() ? -strip->forwardButton()->width() : 0, 0);
            return seen.contains(inStrip);
        }
    };

private Q_SLOTS:
    void everyChipShowsWhereTheHeaderHasRoom() {
        Header header(1100);
        QVERIFY(QTest::qWaitForWindowExposed(&header.bar));
        QTRY_VERIFY_WITH_TIMEOUT(header.shows(header.chips.back()), test::workLimitMs);
        for (QToolButton* chip : header.chips) QVERIFY(header.shows(chip));
        QVERIFY(!header.strip->backButton()->isVisible() && !header.strip->forwardButton()->isVisible());
    }

    void aNarrowHeaderScrollsItsChipsWithArrows() {
        Header header(420);
        QVERIFY(QTest::qWaitForWindowExposed(&header.bar));
        QTRY_VERIFY_WITH_TIMEOUT(header.strip->forwardButton()->isVisible(), test::workLimitMs);
        QVERIFY(header.strip->backButton()->isVisible());
        QVERIFY(!header.strip->backButton()->isEnabled());
        QVERIFY(!header.shows(header.chips.back()));
        for (int i = 0; i < 20 && header.strip->forwardButton()->isEnabled(); ++i) header.strip->forwardButton()->click();
        QVERIFY(header.shows(header.chips.back()));
        QVERIFY(header.strip->backButton()->isEnabled());
        header.strip->reveal(header.chips.front());
        QVERIFY(header.shows(header.chips.front()));
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::ChipStripTest)
#include "ChipStripTest.moc"
