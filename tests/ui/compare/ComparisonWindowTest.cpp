// The Compare window as a user drives it: from the setup screen to two columns playing in step
// (also after a seek during playback), the keys of the stage, and what closing, hiding and a
// vanished video do.
#include "ComparisonTestSupport.h"
#include "ui/compare/ComparisonPictures.h"
#include "ui/compare/ComparisonSetupScreen.h"
#include "ui/compare/ComparisonStage.h"
#include "ui/compare/VariantRow.h"
#include "ui/kit/ProminentButton.h"
#include "ui/support/QtTestMain.h"
#include "support/WorkLimit.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <cmath>

namespace shrinkwell {

using namespace test;

class ComparisonWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ComparisonHarness> h;

    // Moves the players' clock by `ms` at once and waits until every player shows the frame due at
    // its time, however long the machine takes to decode it (within a limit).
    bool advanceShowing(const std::vector<Player*>& players, int ms) {
        h->clock.advance(std::chrono::milliseconds(ms));
        for (Player* p : players) {
            const double rate = p->facts().frameRate > 0 ? p->facts().frameRate : 30;
            if (!QTest::qWaitFor([&] {
                    auto shown = p->latestPicture();
                    double due = std::floor(p->currentTime() * rate + 1e-6) / rate;
                    return shown && std::abs(shown->time - due) < 1e-4;
                }, test::workLimitMs))
                return false;
        }
        return true;
    }

    // Opens the window on the range 1 s – 3 s with the original and one sample, and waits for the stage.
    std::unique_ptr<ComparisonView> stageOfTwo() {
        auto view = h->open();
        view->resize(900, 560);
        view->show();
        auto& session = view->session();
        if (!QTest::qWaitFor([&] { return session.phase() == ComparisonSession::Phase::setup; }, test::workLimitMs)) return nullptr;
        session.setLength(2);
        session.setStart(1);
        while (session.samplesNeeded() > 1) session.removeVariant(session.variants().back().id);
        QTest::keyClick(view->setupScreen(), Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return view->currentPage() == view->stage(); }, test::workLimitMs)) return nullptr;
        const auto& columns = session.comparison().columns();
        // A column still loading shows so in the picture; the test goes on either way.
        (void)QTest::qWaitFor([&] {
            return std::all_of(columns.begin(), columns.end(),
                               [](const auto& s) { return s.player->state() == Player::State::ready; });
        }, test::workLimitMs);
        return view;
    }

private slots:
    void init() {
        h = std::make_unique<ComparisonHarness>();
        if (!h->makeClip()) QSKIP("ffmpeg could not make the clip.");
    }

    // Esc closes a comparison in its own window, after leaving full screen first.
    void escapeLeavesFullScreenThenCloses() {
        auto view = h->open();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        view->showFullScreen();
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isFullScreen(), test::workLimitMs);
        QVERIFY(view->isVisible());
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), test::workLimitMs);
    }

    void columnsShowTheSameMomentAfterASeekDuringPlayback() {
        auto view = stageOfTwo();
        QVERIFY(view);
        auto& comparison = view->session().comparison();
        QCOMPARE(comparison.columns().size(), std::size_t(2));
        QCOMPARE(comparison.columns()[0].offset, 1.0);
        auto& original = *comparison.columns()[0].player;
        auto& sample = *comparison.columns()[1].player;

        QTest::keyClick(view->stage(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(original.isPlaying() && sample.isPlaying(), test::workLimitMs);
        QVERIFY(advanceShowing({&original, &sample}, 300));
        view->stage()->positionSlider()->setValue(400); // 0.8 s into the range, the way a drag sets it
        QVERIFY(comparison.isPlaying());
        QTRY_VERIFY_WITH_TIMEOUT(original.isPlaying() && sample.isPlaying(), test::workLimitMs);

        // Both pictures belong to one moment of the range: the original's file time is the range's
        // start later than the sample's, frame after frame.
        for (int i = 0; i < 5; ++i) {
            QVERIFY2(advanceShowing({&original, &sample}, 40), "a column does not show the frame due at its time");
            auto a = original.latestPicture();
            auto b = sample.latestPicture();
            QVERIFY(a && b);
            QVERIFY2(std::abs((a->time - 1.0) - b->time) < 1e-3,
                     qPrintable(QString("columns at %1 s and %2 s of the range").arg(a->time - 1.0).arg(b->time)));
            QCOMPARE(original.currentTime() - 1.0, sample.currentTime());
            QVERIFY(b->time >= 0.8);
        }

        // With the pointer at rest the chrome fades out while playing; a movement brings it back.
        auto* header = view->stage()->header();
        QVERIFY(header->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!header->isVisible(), test::workLimitMs);
        auto* clickLayer = view->stage()->findChild<QWidget*>("clickLayer");
        QVERIFY(clickLayer);
        QTest::mouseMove(clickLayer, {200, 200});
        QTRY_VERIFY_WITH_TIMEOUT(header->isVisible(), test::workLimitMs);
    }

    void stageKeysMoveThroughColumnsAndFrames() {
        auto view = stageOfTwo();
        QVERIFY(view);
        auto& session = view->session();
        auto* stage = view->stage();
        QTest::keyClick(stage, Qt::Key_Tab);
        QCOMPARE(session.shownColumn(), std::optional<std::size_t>(1));
        QTest::keyClick(stage, Qt::Key_Tab);
        QCOMPARE(session.shownColumn(), std::optional<std::size_t>(0));
        QTest::keyClick(stage, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(session.shownColumn(), std::optional<std::size_t>(1));

        session.setLayout(ComparisonSession::Layout::sideBySide);
        QTest::keyClick(stage, Qt::Key_Tab); // side by side shows every column: Tab changes nothing
        QCOMPARE(session.layout(), ComparisonSession::Layout::sideBySide);
        QCOMPARE(session.shownColumn(), std::optional<std::size_t>(1));
        QVERIFY(!stage->queueButton()->isVisible());
        QVERIFY(stage->queueMenu()->isVisible());
        QTest::keyClick(stage, Qt::Key_1);
        QCOMPARE(session.layout(), ComparisonSession::Layout::flip);
        QCOMPARE(session.shownColumn(), std::optional<std::size_t>(0));
        QVERIFY2(!stage->queueButton()->isEnabled(), "the original cannot be queued");
        QVERIFY2(stage->queueButton()->isVisible(), "it stays in view, disabled");
        QVERIFY2(qobject_cast<ProminentButton*>(stage->queueButton()), "the bar's one prominent action");
        QTest::keyClick(stage, Qt::Key_3); // no third column: nothing happens
        QCOMPARE(session.shownColumn(), std::optional<std::size_t>(0));

        QTest::keyClick(stage, Qt::Key_Right);
        QCOMPARE(session.comparison().position(), 1.0 / 30);
        QTest::keyClick(stage, Qt::Key_M);
        QVERIFY(session.comparison().isMuted());

        QTest::keyClick(stage, Qt::Key_2);
        QVERIFY(stage->queueButton()->isEnabled());
        stage->queueButton()->click();
        QCOMPARE(h->queued, 1);
        QVERIFY(session.notice()->starts_with("Added to Queue: "));

        stage->addButton()->click();
        QVERIFY(view->currentPage() != stage);
        QCOMPARE(view->setupScreen()->rows().size(), 3);
        // The new column copies the encoded sample, so nothing is left to encode.
        QCOMPARE(view->setupScreen()->actionButton()->text(), QString("Compare"));
    }

    void hidingKeepsTheSamplesAndClosingDeletesThem() {
        auto view = stageOfTwo();
        QVERIFY(view);
        QCOMPARE(h->samplesOnDisk(), std::size_t(1));
        view->hide();
        QCOMPARE(h->samplesOnDisk(), std::size_t(1));
        QCOMPARE(view->session().phase(), ComparisonSession::Phase::stage);
        view->show();
        QVERIFY(view->close());
        QCOMPARE(h->samplesOnDisk(), std::size_t(0));
    }

    // A failure's sentence shows every line, centred under the variants.
    void aFailureShowsItsWholeSentence() {
        h->probeFails = [] { throw ToolError::failed("ffprobe", "[mov,mp4 @ 0x5602ac1a2700] moov atom not found"); };
        auto view = h->open();
        view->resize(900, 700);
        view->show();
        auto& session = view->session();
        QVERIFY(QTest::qWaitFor([&] { return session.phase() == ComparisonSession::Phase::setup; }, test::workLimitMs));
        QTest::keyClick(view->setupScreen(), Qt::Key_Return);
        QLabel* shown = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            for (auto* label : view->setupScreen()->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains("could not be read as a video")) shown = label;
            return shown != nullptr;
        }, test::workLimitMs));
        QVERIFY(!shown->text().contains("ffprobe"));
        QCoreApplication::processEvents(); // the layout takes the new text
        QVERIFY2(shown->height() >= shown->heightForWidth(shown->width()),
                 qPrintable(QString("%1 px shown of %2").arg(shown->height()).arg(shown->heightForWidth(shown->width()))));
    }

    void aVanishedVideoOffersClose() {
        h->resolves = false;
        auto view = h->open();
        view->show();
        QTRY_COMPARE_WITH_TIMEOUT(view->currentPage(), view->unavailablePage(), test::workLimitMs);
        auto* close = view->unavailablePage()->findChild<QPushButton*>();
        QVERIFY(close);
        close->click();
        QVERIFY(!view->isVisible());
    }
};

} // namespace shrinkwell

SHRINKWELL_QTEST_MAIN(shrinkwell::ComparisonWindowTest)
#include "ComparisonWindowTest.moc"
