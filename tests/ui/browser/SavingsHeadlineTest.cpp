#include "BrowserTestSupport.h"
#include "appmodel/browser/SavingsSummaryText.h"
#include "model/media/Format.h"
#include "ui/browser/PhotoActivityRow.h"
#include "ui/browser/SavingsHeadline.h"
#include "ui/browser/SavingsScaleView.h"
#include "ui/browser/SavingsTitle.h"
#include "ui/kit/InfoButton.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace {

constexpr std::int64_t GB = 1'000'000'000;

// 1,240 videos of 310 GB; `estimated` of 1,200 candidates estimated.
SavingsScale scale(std::int64_t estimated, bool mixed = false) {
    SavingsScale s;
    s.itemCount = 1240;
    s.totalBytes = 310 * GB;
    s.candidateCount = 1200;
    s.estimatedCount = estimated;
    s.measuredCount = estimated;
    s.saved = {84 * GB, 141 * GB, 188 * GB};
    s.currentSaved = mixed ? 120 * GB : 141 * GB;
    s.chosen.medium = mixed ? estimated - 3 : estimated;
    s.chosen.high = mixed ? 3 : 0;
    return s;
}

} // namespace

class SavingsHeadlineTest : public QObject {
    Q_OBJECT
private slots:
    void anEmptyListSaysSoAndShowsNothingElse() {
        test::BrowserHarness h;
        SavingsHeadline headline(h.context, h.window, SidebarSection::videos);
        QCOMPARE(headline.title()->text(), QStringLiteral("No videos to show"));
        QVERIFY(headline.partial()->isHidden());
        QVERIFY(headline.info()->isHidden());
        QVERIFY(headline.scaleView()->isHidden());
        QVERIFY(!headline.activity()); // only photo lists have the activity line
    }

    void savingsShowTheAmountTheRemainderToEstimateAndTheScale() {
        test::BrowserHarness h;
        SavingsHeadline headline(h.context, h.window, SidebarSection::photos);
        QVERIFY(headline.activity() && headline.activity()->isHidden()); // nothing runs
        headline.showScale(scale(300));
        QCOMPARE(headline.title()->text(), "Could free " + QString::fromStdString(SavingsSummaryText::amount(scale(300))));
        QCOMPARE(headline.partial()->text(), QString::fromStdString(Format::localeNumber(300) + " of " +
                                                                    Format::localeNumber(1200) + " estimated"));
        QVERIFY(!headline.info()->isHidden());
        QCOMPARE(headline.info()->text(), QString::fromStdString(SavingsSummaryText::detail(scale(300), true)));
        QVERIFY(!headline.scaleView()->isHidden());
        QCOMPARE(headline.scaleView()->toolTip(), QString::fromStdString(SavingsSummaryText::currentHelp(scale(300), true)));

        // Back to nothing shown: the figures go with it.
        headline.showScale(SavingsScale{});
        QVERIFY(headline.partial()->isHidden() && headline.info()->isHidden() && headline.scaleView()->isHidden());
    }

    void theKnobSitsAtTheChosenQualitiesSaving() {
        SavingsScaleView view(false);
        view.resize(414, view.sizeHint().height());
        view.setScale(scale(1200));
        // 141 of 310 GB along a 400-point span.
        QCOMPARE(qRound(view.knobTarget()), qRound(400.0 * 141 / 310));
        view.setScale(scale(1200, true));
        QCOMPARE(qRound(view.knobTarget()), qRound(400.0 * 120 / 310));
        QVERIFY(view.toolTip().startsWith(QStringLiteral("The quality chosen for each video")));
    }

    void theAmountMovesToASecondLineWhole() {
        SavingsTitle title;
        title.set(std::nullopt, QString::fromStdString(SavingsSummaryText::amount(scale(1200))));
        const int oneLine = title.sizeHint().width();
        QCOMPARE(title.heightForWidth(oneLine), title.sizeHint().height());
        QCOMPARE(title.heightForWidth(oneLine - 20), 2 * title.sizeHint().height());
        QVERIFY(title.minimumSizeHint().width() < oneLine);
    }

    void screenshots() {
        test::BrowserHarness h;
        QWidget bar;
        auto* layout = new QVBoxLayout(&bar);
        layout->setContentsMargins(14, 10, 14, 10);
        auto* headline = new SavingsHeadline(h.context, h.window, SidebarSection::photos);
        auto* sort = new QComboBox;
        sort->addItem(QStringLiteral("Newest First"));
        headline->trailing()->addWidget(sort);
        layout->addWidget(headline);
        headline->showScale(scale(900, true));
        bar.resize(760, bar.sizeHint().height());
        saveScreenshots(bar, "browser-savings-headline");

        QWidget narrow;
        auto* narrowLayout = new QVBoxLayout(&narrow);
        auto* videos = new SavingsHeadline(h.context, h.window, SidebarSection::videos);
        narrowLayout->addWidget(videos);
        videos->showScale(scale(1200));
        narrow.resize(250, narrow.sizeHint().height() + 30);
        saveScreenshots(narrow, "browser-savings-headline-narrow");
    }
};

SHRINKWELL_QTEST_MAIN(SavingsHeadlineTest)
#include "SavingsHeadlineTest.moc"
