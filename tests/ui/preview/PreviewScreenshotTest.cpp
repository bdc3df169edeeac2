// The preview's stage in fit, actual size, the loupe and a finished job's unavailable copy, and the
// Preview window around it, in light and dark; with checks on what each shows.
#include "PreviewFixture.h"
#include "ui/base/UiContext.h"
#include "ui/preview/PhotoStageLabel.h"
#include "ui/preview/PreviewQualityList.h"
#include "ui/preview/PreviewStage.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/preview/ResultStageBar.h"
#include "ui/preview/ResultUnavailableView.h"
#include "ui/preview/ZoomControls.h"
#include "ui/preview/ZoomStage.h"
#include "ui/support/LayoutCheck.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/QtTestSupport.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QtTest>

namespace shrinkwell {

// Puts the fixture's controller into a state, waits for the views to catch up, checks what they
// show and saves screenshots. The controller is what the tests and widgets share: a test changes
// its session, zoom or result, and reads the answer from the stage or window. Encodes and decodes
// finish in the background, so a picture is captured only after a timed wait for the result it
// needs.
class PreviewScreenshotTest : public QObject {
    Q_OBJECT

    using Mode = PreviewZoomModel::Mode;

    // The ready state alone is not enough: the pictures of all three compressed qualities must be
    // there too, or a choice could come before its picture.
    static bool variantsReady(PreviewController& c) {
        return c.variants().state() == PhotoVariantsModel::State::ready() && c.variants().images().size() == 3;
    }

private Q_SLOTS:
    void photoStageInEveryZoomMode() {
        test::PreviewFixture f;
        auto c = f.controller();
        const MediaItem item = test::PreviewFixture::photo();
        // The stage works on the controller by reference, so the controller is declared first and
        // outlives it.
        PreviewStage stage(*c, f.main, nullptr, PreviewStage::Host::window);
        stage.resize(960, 640);
        c->show(item.source, item);
        c->load();
        QTRY_VERIFY_WITH_TIMEOUT(variantsReady(*c), test::workLimitMs);
        c->session().choose(PreviewSession::Choice::photo(PhotoQuality::balanced));
        QTRY_VERIFY_WITH_TIMEOUT(c->photoFrame().shown == PhotoQuality::balanced, test::workLimitMs);
        QCOMPARE(stage.content(), PreviewStage::Content::photo);
        // A child of an unshown widget reports itself as not visible, so the caption is held to
        // this only if the stage is on screen.
        QVERIFY(stage.caption()->isVisible() || !stage.isVisible());
        QCOMPARE(stage.caption()->titleText(), QStringLiteral("Balanced"));
        test::saveScreenshots(stage, QStringLiteral("preview-stage-fit"));

        c->zoom().toggle(Mode::actualSize);
        // Actual size uses its own full image, apart from the fitted one, so the capture waits for
        // it to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(c->zoom().image("balanced") != nullptr, test::workLimitMs);
        // A scale of 2 is twice actual size, which the controls write as 200%.
        c->zoom().setScale(2);
        QCOMPARE(stage.zoomControls()->magnification(), QStringLiteral("200%"));
        test::saveScreenshots(stage, QStringLiteral("preview-stage-actual-size"));

        c->zoom().toggle(Mode::loupe);
        // The loupe compares four pictures, the original and the three qualities, and all must be
        // loaded before the capture.
        QTRY_VERIFY_WITH_TIMEOUT(c->zoom().images().size() == 4, test::workLimitMs);
        // As fractions of the picture, this point lies among the scene's fine lines, which run
        // from 0.1 to 0.256 across and from 0.15 to 0.35 down, where the loss of detail shows
        // best.
        c->zoom().setCenter({0.14, 0.27});
        c->zoom().setPinned(true);
        test::saveScreenshots(stage, QStringLiteral("preview-stage-loupe"));
        QVERIFY(!stage.zoomStage()->loupeRect().isEmpty());

        // Holding 3 shows Balanced alone in one large tile.
        c->zoom().setSoloIndex(2);
        test::saveScreenshots(stage, QStringLiteral("preview-stage-loupe-solo"));
    }

    void finishedCopyThatIsGoneOffersTheOriginal() {
        test::PreviewFixture f;
        auto c = f.controller();
        PreviewStage stage(*c, f.main, nullptr, PreviewStage::Host::viewer);
        stage.resize(900, 560);
        ResultViewing result;
        result.jobID = "9A0C";
        result.name = "IMG_2041.JPG";
        result.quality = {1, "Balanced"};
        // The result itself says that the copy is missing, so the test needs no file at this path.
        result.copy = {JobResultCopy::Unavailable{JobResultCopy::Unavailable::Missing{"/out/IMG_2041.heic", false}}};
        result.resultSource = MediaSource::file("/out/IMG_2041.heic");
        result.originalSource = test::PreviewFixture::photo().source;
        result.originalBytes = 4'210'000;
        c->showResult(result, {});
        QTRY_COMPARE_WITH_TIMEOUT(stage.content(), PreviewStage::Content::unavailable, test::workLimitMs);
        QVERIFY(stage.resultBar()->hasSwitch());
        QCOMPARE(stage.resultBar()->badgeText(), QStringLiteral("RESULT"));
        QCOMPARE(stage.resultBar()->captionText(), QStringLiteral("Balanced"));
        // Asks isHidden rather than isVisible because the stage is not shown until the next line,
        // and until then isVisible would be false for its children.
        QVERIFY(!stage.unavailableView()->showOriginalButton()->isHidden());
        stage.show();
        // The stage's chips: the RESULT badge on the accent and the segments must read.
        for (test::Scheme scheme : {test::Scheme::light, test::Scheme::dark}) {
            test::applyScheme(scheme);
            // The result is given again after each scheme change, before the contrast of the
            // stage's colours is measured.
            c->showResult(result, {});
            const QStringList faults = test::contrastFaults(stage);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(" ")));
        }
        test::applyScheme(test::Scheme::light);
        c->showResult(result, {});
        test::saveScreenshots(stage, QStringLiteral("preview-result-unavailable"));

        stage.unavailableView()->showOriginalButton()->click();
        // The click must change the result and the session's source at once; only the bar's text
        // is waited for.
        QVERIFY(c->result()->showsOriginal);
        QCOMPARE(c->session().current(), test::PreviewFixture::photo().source);
        QTRY_COMPARE_WITH_TIMEOUT(stage.resultBar()->badgeText(), QStringLiteral("ORIGINAL"), test::workLimitMs);
        // The original's 4,210,000 bytes are written in decimal megabytes: 4.21, shown as 4.2 MB.
        QCOMPARE(stage.resultBar()->captionText(), QStringLiteral("4.2 MB"));
    }

    void previewWindowWithItsQualityList() {
        test::PreviewFixture f;
        UiContext context;
        context.mainQueue = &f.main;
        context.model = f.model.get();
        auto controller = f.controller();
        // The reference is taken before the window receives ownership of the controller, and is
        // valid for as long as the window lives.
        PreviewController& c = *controller;
        const MediaItem item = test::PreviewFixture::photo();
        c.show(item.source, item);
        PreviewWindow window(context, std::move(controller));
        window.resize(1180, 700);
        QTRY_VERIFY_WITH_TIMEOUT(variantsReady(c), test::workLimitMs);
        c.session().choose(PreviewSession::Choice::photo(PhotoQuality::high));
        // One row for the original and one for each of the three compressed qualities.
        QCOMPARE(window.qualityList()->rows().size(), std::size_t(4));
        QCOMPARE(window.windowTitle(), QStringLiteral("IMG_2041.JPG"));
        QVERIFY2(!window.previousAction()->isEnabled(), "no list opened it");
        test::saveScreenshots(window, QStringLiteral("preview-window"));
    }
};

} // namespace shrinkwell

// A Q_OBJECT class defined in a .cpp file needs its moc output included after it, as below.
SHRINKWELL_QTEST_MAIN(shrinkwell::PreviewScreenshotTest)
#include "PreviewScreenshotTest.moc"
