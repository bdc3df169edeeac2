/*
 * Checks the player view first with a fake player and then with the model's real one. Frames
 * travel through a mailbox: a decoding thread puts them in, and the view paints the newest one on
 * the window's thread after events have run. The view does not own its player, so the tests
 * destroy the two in either order and check what the other is left with. The last test plays a
 * real clip and is skipped when ffmpeg cannot make it.
 */
#include "ui/base/QtMainQueue.h"
#include "support/PlayerClips.h"
#include "ui/player/ModelPlayerSurface.h"
#include "ui/player/PlayerView.h"
#include "ui/player/SinkPlayerSound.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"
#include "support/WorkLimit.h"

#include <QToolButton>

#include <memory>
#include <thread>

using namespace shrinkwell;
using Controls = PlayerView::Controls;

namespace {

// Stands in for a player without decoding anything. It starts out playing, so a view that pauses
// it leaves a trace, and it counts the pauses because the flag alone would hide a second one.
class FakePlayer : public PlayerSurface {
public:
    VideoFrameMailbox mailbox;
    bool playing = true;
    int pauses = 0;

    VideoFrameMailbox& frames() override { return mailbox; }
    bool isPlaying() const override { return playing; }
    void play() override { playing = true; }
    void pause() override {
        playing = false;
        ++pauses;
    }
};

// A 16:9 picture in one opaque colour, so a single pixel tells which frame was painted.
QImage frame(QColor color) {
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class PlayerViewTest : public QObject {
    Q_OBJECT

private slots:
    // The controls can be switched on and off later, but the full screen button depends on the
    // mode given to the constructor. A view made without controls does not gain one when they
    // appear.
    void fullScreenButtonIsDecidedAtCreation() {
        PlayerView bare(Controls::none);
        QVERIFY(!bare.hasFullScreenButton());
        QVERIFY(!bare.controlsShown());
        bare.setControls(Controls::floating);
        QVERIFY(!bare.hasFullScreenButton());
        QVERIFY(bare.controlsShown());

        PlayerView floating(Controls::floating);
        QVERIFY(floating.hasFullScreenButton());
        floating.setControls(Controls::none);
        QVERIFY(!floating.controlsShown());
    }

    void removingTheViewPausesItsPlayerOnly() {
        FakePlayer player;
        auto view = std::make_unique<PlayerView>(Controls::none);
        view->setPlayer(&player);
        view->setPlayer(&player); // the same player again changes nothing
        view.reset();
        // A single pause proves two things: destroying the view paused the player, and setting the
        // same player twice did not.
        QCOMPARE(player.pauses, 1);
    }

    void aPlayerGoneFirstIsLeftAlone() {
        PlayerView view(Controls::floating);
        {
            // The player's block ends before the view does. The view must have let go of it by
            // then, or its own destruction would pause a player that is gone.
            FakePlayer player;
            view.setPlayer(&player);
        }
        QCOMPARE(view.player(), nullptr);
    }

    void paintsTheNewestFrameFittedInBlack() {
        FakePlayer player;
        PlayerView view(Controls::none);
        view.resize(320, 320);
        view.setPlayer(&player);
        // Frames come from another thread, as they do from a decoder. Joining it first makes sure
        // both were put before events run, so the view must choose green, the newer one, over red.
        std::thread decoder([&] {
            player.mailbox.put(frame(Qt::red));
            player.mailbox.put(frame(Qt::green));
        });
        decoder.join();
        QCoreApplication::processEvents();
        QImage shown = test::renderWidget(view);
        QCOMPARE(shown.pixelColor(160, 160), QColor(Qt::green));
        // The 160 by 90 frame doubles to 320 by 180, which leaves (320 - 180) / 2 = 70 black rows
        // above and below. Row 10 lies in the upper bar, row 160 in the picture.
        QCOMPARE(shown.pixelColor(160, 10), QColor(Qt::black)); // 16:9 fitted in a square: bars above and below
    }

    void playButtonTogglesThePlayer() {
        FakePlayer player;
        PlayerView view(Controls::inlineBar);
        view.setPlayer(&player);
        auto buttons = view.findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 2);
        // The tooltip names what a click will do, not the present state: the fake starts out
        // playing, so it reads Pause. The test relies on the play button being the first of the
        // two.
        QCOMPARE(buttons[0]->toolTip(), "Pause");
        buttons[0]->click();
        QVERIFY(!player.playing);
        QCOMPARE(buttons[0]->toolTip(), "Play");
    }

    // The model's player in a view: a first picture after the preroll, sized to the view, then
    // played to the end with the device's sound where one opens and silence here.
    void showsAndPlaysARealClip() {
        auto clip = test::playerClip();
        if (clip.empty()) QSKIP("ffmpeg could not make the test clip.");
        QtMainQueue main(qApp);
        Player player(main, SinkPlayerSound::factory());
        PlayerView view(Controls::floating);
        view.resize(200, 150);
        {
            // The surface lives in its own block so that it goes before both the view and the
            // player it wraps.
            ModelPlayerSurface surface(player);
            view.setPlayer(&surface);
            player.open(clip);
            QTRY_COMPARE_WITH_TIMEOUT(player.state(), Player::State::ready, test::workLimitMs);
            QCOMPARE(player.facts().width, 320);
            bool prerolled = false;
            // The preroll starts from the seek's callback, so the first picture is taken from the
            // new position and not from the start of the clip.
            player.seek(0.5, true, [&](bool) { player.preroll([&](bool ok) { prerolled = ok; }); });
            QTRY_VERIFY_WITH_TIMEOUT(prerolled, test::workLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(!surface.frames().latest().isNull(), test::workLimitMs);
            QImage first = surface.frames().latest();
            QCOMPARE(first.width(), 200); // made at the view's longest side, not the clip's 320
            QCOMPARE(first.height(), 150);
            QImage shown = test::renderWidget(view);
            QCOMPARE(shown.size(), QSize(200, 150));
            QVERIFY(shown.pixelColor(100, 20) != QColor(Qt::black)); // the picture fills the view

            bool ended = false;
            auto connection = player.ended().connect([&] { ended = true; });
            surface.play();
            QVERIFY(surface.isPlaying());
            QTRY_VERIFY_WITH_TIMEOUT(ended, test::workLimitMs);
            QVERIFY(!surface.isPlaying());
            // Playing began at 0.5, so the clock has moved on by more than 1.4 seconds.
            QVERIFY(player.currentTime() > 1.9);
            QImage last = surface.frames().latest();
            // Copies of one QImage share a cache key, so a different key shows that a later frame
            // replaced the first.
            QVERIFY(last.cacheKey() != first.cacheKey());
        }
        QCOMPARE(view.player(), nullptr); // the surface went first; the view shows black again
        player.close();
    }
};

SHRINKWELL_QTEST_MAIN(PlayerViewTest)
#include "PlayerViewTest.moc"
