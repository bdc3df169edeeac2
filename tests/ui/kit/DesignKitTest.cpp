/*
 * Checks the design kit's bars, cards, key caps and info buttons without painting anything:
 * widths, paths and wording come from static functions, while the popovers are driven by clicks on
 * live widgets. Qt Test runs the private slots one after another on a single object, with
 * outcomeLine_data supplying the rows for outcomeLine. The tests build their own widgets, so the
 * one state they share is the SettingsRouter singleton, which the test that changes it sets to
 * General at its end.
 */
#include "model/media/Format.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/ResultCard.h"
#include "ui/kit/SavingsBar.h"
#include "ui/kit/SettingsRouter.h"
#include "ui/kit/SettingsTabButton.h"
#include "ui/support/QtTestMain.h"

#include <QPushButton>
#include <QSignalSpy>

#include <cmath>

using namespace shrinkwell;

// Lets Qt Test carry an Outcome in a data column. The macro has to stand at global scope and ahead
// of the addColumn and QFETCH that use the type.
Q_DECLARE_METATYPE(ResultCard::Outcome)

namespace {

// Expected texts go through the same formatter as the app's sizes, so the rows below test the
// wording around a saving and not how its bytes are written.
QString saved(std::int64_t bytes) {
    return QString::fromStdString(Format::savedBytes(bytes));
}

} // namespace

class DesignKitTest : public QObject {
    Q_OBJECT

private slots:
    void savingsBarAlwaysShowsACap() {
        const struct {
            double fraction;
            qreal width;
        } cases[] = {{-0.2, 6}, {NAN, 6}, {0, 6}, {0.01, 6}, {0.5, 100}, {1.0, 200}, {1.7, 200}};
        // With a bar 200 wide and a cap of 6, 0.01 gives 2 and is raised to 6, 0.5 gives 100, and
        // 1.7 stops at the full 200. NAN must land on the cap too, since it slips through plain
        // comparisons.
        for (const auto& c : cases)
            QCOMPARE(SavingsBar::gradientWidth(c.fraction, 200, 6), c.width);
    }

    void hatchCoversTheBarWithRisingDiagonals() {
        QPainterPath hatch = SavingsBar::hatch(20, 6);
        // Lines start at x = -6, 0, 6, 12, 18: each a move and a line.
        QCOMPARE(hatch.elementCount(), 10);
        QCOMPARE(QPointF(hatch.elementAt(0)), QPointF(-6, 6));
        QCOMPARE(QPointF(hatch.elementAt(1)), QPointF(0, 0));
        // Line i owns elements 2i and 2i + 1, so the fifth is 8 and 9. It runs past the bar's
        // width of 20, to 24, which leaves no bare corner at the right end.
        QCOMPARE(QPointF(hatch.elementAt(8)), QPointF(18, 6));
        QCOMPARE(QPointF(hatch.elementAt(9)), QPointF(24, 0));
    }

    void outcomeLine_data() {
        // Column names and types must match the QFETCH calls in outcomeLine exactly, hence the
        // explicit qint64 in each row.
        QTest::addColumn<qint64>("before");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("rough");
        QTest::addColumn<QString>("verb");
        QTest::addColumn<ResultCard::Outcome>("outcome");
        // 800,000 saved of 2,000,000 is 40%.
        QTest::newRow("saved") << qint64(2'000'000) << qint64(1'200'000) << false << "Saved"
                               << ResultCard::Outcome{"Saved " + saved(800'000) + " · 40%", SystemColor::green};
        QTest::newRow("estimated saving is quiet")
            << qint64(2'000'000) << qint64(1'200'000) << true << "Would save"
            << ResultCard::Outcome{"Would save about " + saved(800'000) + " · 40%", LabelTier::secondary};
        QTest::newRow("nothing either side, verb Saved")
            << qint64(0) << qint64(0) << false << "Saved" << ResultCard::Outcome{"Same size", LabelTier::secondary};
        QTest::newRow("same, other verb")
            << qint64(5) << qint64(5) << false << "Would save" << ResultCard::Outcome{"No saving", LabelTier::secondary};
        // With nothing before, there is no base to divide by, so the text stops at the size.
        QTest::newRow("larger from nothing has no percentage")
            << qint64(0) << qint64(500'000) << false << "Saved" << ResultCard::Outcome{"Larger by 500 KB", SystemColor::orange};
        // 4,000 of 1,000,000 is 0.4%, which would round to +0%, so the percentage is dropped.
        QTest::newRow("under half a percent larger")
            << qint64(1'000'000) << qint64(1'004'000) << false << "Saved" << ResultCard::Outcome{"Larger by 4 KB", SystemColor::orange};
        QTest::newRow("one percent larger, estimated")
            << qint64(1'000'000) << qint64(1'010'000) << true << "Saved"
            << ResultCard::Outcome{"Larger by about 10 KB · +1%", SystemColor::orange};
    }

    void outcomeLine() {
        QFETCH(qint64, before);
        QFETCH(qint64, after);
        QFETCH(bool, rough);
        QFETCH(QString, verb);
        QFETCH(ResultCard::Outcome, outcome);
        ResultCard::Outcome got = ResultCard::outcome(before, after, rough, verb);
        QCOMPARE(got.text, outcome.text);
        QVERIFY(got.ink == outcome.ink);
    }

    void cardOfNothingShowsDashesAndAFullBar() {
        QCOMPARE(ResultCard::sizesText(0, 0, false), "— → —");
        // The share is after divided by before, as in 250 / 1,000 = 0.25; a before of zero gives a
        // full bar whatever the after.
        QCOMPARE(ResultCard::remainingShare(0, 0), 1.0);
        QCOMPARE(ResultCard::remainingShare(0, 500'000), 1.0);
        QCOMPARE(ResultCard::remainingShare(1'000, 250), 0.25);
        QCOMPARE(ResultCard::sizesText(2'000'000, 1'000'000, true), "2 MB → ≈ 1 MB");
    }

    void keyCapIsAtLeastSquare() {
        KeyCap narrow("1"), wide("Space");
        QVERIFY(narrow.sizeHint().width() >= 18 && narrow.sizeHint().height() >= 18);
        QVERIFY(wide.sizeHint().width() > narrow.sizeHint().width());
    }

    void infoButtonActionNeedsTitleAndAction() {
        int runs = 0;
        const struct {
            QString title;
            std::function<void()> action;
            int buttons;
        } cases[] = {{"", [&] { ++runs; }, 0}, {"Open Log", {}, 0}, {"Open Log", [&] { ++runs; }, 1}};
        // A title alone or an action alone adds no button, yet the click must still open the
        // popover with its explanation.
        for (const auto& c : cases) {
            InfoButton info("Why this size.", c.title, c.action);
            info.click();
            QVERIFY(info.isShown());
            QCOMPARE(info.popover()->findChildren<QPushButton*>().size(), c.buttons);
            info.popover()->close();
        }
    }

    void infoActionClosesThePopoverFirst() {
        // Starts true so that an action that never runs fails the test as well.
        bool shownWhileRunning = true;
        // The action is handed over while the button is still being constructed; it captures this
        // pointer by reference and so sees the address assigned afterwards.
        InfoButton* info = nullptr;
        InfoButton button("Why this size.", "Open Log", [&] { shownWhileRunning = info->isShown(); });
        info = &button;
        button.click();
        button.popover()->findChild<QPushButton*>()->click();
        QVERIFY(!shownWhileRunning);
        QVERIFY(!button.isShown());
    }

    void settingsButtonsFollowTheMentions() {
        // Three mentions name two tabs: Storage, repeated, gets one button, and the buttons keep
        // the order of first mention.
        InfoButton info("Free space in Settings → Storage, see Settings → General, then Settings → Storage again. "
                        "System Settings → Photos is not ours.");
        info.click();
        auto buttons = info.popover()->findChildren<SettingsTabButton*>();
        QCOMPARE(buttons.size(), 2);
        QCOMPARE(buttons[0]->text(), "Storage Settings…");
        QCOMPARE(buttons[0]->toolTip(), "Open Settings → Storage");
        QCOMPARE(buttons[1]->tab(), SettingsTab::general);

        // Choose the tab, close the popover, then ask for the window: it opens on that tab.
        auto& router = SettingsRouter::shared();
        bool popoverClosedFirst = false;
        auto connection = connect(&router, &SettingsRouter::openRequested, this, [&] {
            popoverClosedFirst = !info.isShown() && router.tab() == SettingsTab::storage;
        });
        buttons[0]->click();
        // The lambda refers to locals of this test, while the router and the test object outlive
        // it, so the connection must end here.
        disconnect(connection);
        QVERIFY(popoverClosedFirst);
        router.setTab(SettingsTab::general);
    }

    void explainedTextWithoutMentionsHasNoButtons() {
        QCOMPARE(ExplainedText("Nothing to open here.").findChildren<SettingsTabButton*>().size(), 0);
        // General is a tab of the app too, so only the word System before it keeps this mention
        // from getting a button.
        QCOMPARE(ExplainedText("Open System Settings → General.").findChildren<SettingsTabButton*>().size(), 0);
        QCOMPARE(ExplainedText("Change it in Settings → Advanced.").findChildren<SettingsTabButton*>().size(), 1);
    }
};

SHRINKWELL_QTEST_MAIN(DesignKitTest)
#include "DesignKitTest.moc"
