// Screenshots of the Compare window in light and dark: the setup screen, and the stage in both
// layouts with four columns of real pictures.
#include "ComparisonTestSupport.h"
#include "ui/compare/ComparisonPictures.h"
#include "ui/compare/ComparisonSetupScreen.h"
#include "ui/compare/ComparisonStage.h"
#include "ui/player/PlayerView.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/QtTestSupport.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QtTest>

namespace shrinkwell {

using namespace test;

class ComparisonScreenshotTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ComparisonHarness> h;

private slots:
    void initTestCase() {
        h = std::make_unique<ComparisonHarness>();
        h->clipSeconds = 12;
        if (!h->makeClip()) QSKIP("ffmpeg could not make the clip.");
    }

    void setupAndStage() {
        auto view = h->open();
        view->resize(1100, 720);
        view->show();
        auto& session = view->session();
        QTRY_VERIFY_WITH_TIMEOUT(session.phase() == ComparisonSession::Phase::setup, test::workLimitMs);
        session.setLength(5);
        session.showNotice("Added to Queue: 1080p · Medium");
        QCOMPARE(saveScreenshots(*view, "compare-setup").size(), 2);

        QTest::keyClick(view->setupScreen(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view->currentPage() == view->stage(), test::workLimitMs);
        auto* pictures = view->stage()->pictures();
        QTRY_VERIFY_WITH_TIMEOUT(pictures->count() == 4, test::workLimitMs);
        const auto& columns = session.comparison().columns();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(columns.begin(), columns.end(),
                                             [](const auto& c) { return c.player->latestPicture().has_value(); }), test::workLimitMs); // the first pictures of every column
        session.show(1);
        QCOMPARE(saveScreenshots(*view, "compare-stage-flip").size(), 2);
        // The chosen layout segment and the shown column's chip: white on the accent must read.
        for (Scheme scheme : {Scheme::light, Scheme::dark}) {
            applyScheme(scheme);
            const QStringList faults = contrastFaults(*view);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(" ")));
        }
        applyScheme(Scheme::light);
        session.setLayout(ComparisonSession::Layout::sideBySide);
        QCOMPARE(saveScreenshots(*view, "compare-stage-side-by-side").size(), 2);
    }

    // At a 1.25× font in a 1280×800 window the setup screen cuts nothing and overlaps nothing.
    void setupAtALargeFont() {
        const QStringList faults = checkAtLargeFont(
            [&]() -> QWidget* {
                auto view = h->open();
                view->show();
                const bool ready = QTest::qWaitFor([&] { return view->session().phase() == ComparisonSession::Phase::setup; }, test::workLimitMs);
                if (!ready) QTest::qFail("The Compare window did not reach its setup screen.", __FILE__, __LINE__);
                view->session().showNotice("Added to Queue: 1080p · Medium");
                return view.release();
            },
            "compare-setup");
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(" ")));
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::ComparisonScreenshotTest)
#include "ComparisonScreenshotTest.moc"
