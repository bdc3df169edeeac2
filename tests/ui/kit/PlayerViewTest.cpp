/*
 * Drives PlayerView with a fake player whose frames, play state and pause count the tests set or
 * read directly. Frames go into the player's mailbox and come out in the painted view, while
 * button clicks travel the other way, to play and pause. The view does not own its player, so
 * either may be destroyed first, and both orders are tested.
 */
#include "ui/kit/PlayerView.h"
#include "ui/support/QtTestMain.h"
#include "ui/support/Screenshots.h"

#include <QToolButton>

#include <memory>
#include <thread>

using namespace shrinkwell;
using Controls = PlayerView::Controls;

namespace {

class FakePlayer : public PlayerSurface {
public:
    VideoFrameMailbox mailbox;
    bool playing = true;
    int pauses = 0;

    VideoFrameMailbox& frames() override { return mailbox; }
    bool isPlaying() const override { return playing; }
    void play() override { playing = true; }
    // Pauses are counted, since the flag alone could not tell one call from two.
    void pause() override {
        playing = false;
        ++pauses;
    }
};

QImage frame(QColor color) {
    QImage image(160, 90, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

class PlayerViewTest : public QObject {
    Q_OBJECT

private slots:
    void fullScreenButtonIsDecidedAtCreation() {
        PlayerView bare(Controls::none);
        QVERIFY(!bare.hasFullScreenButton());
        QVERIFY(!bare.controlsShown());
        // Controls can be switched on later, but a view created without them still gets no full
        // screen button.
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
        // Exactly one pause, from the view's destruction; setting the same player again must not
        // add another.
        QCOMPARE(player.pauses, 1);
    }

    void aPlayerGoneFirstIsLeftAlone() {
        PlayerView view(Controls::floating);
        {
            // The inner scope ends the player's life before the view's, and the view must then
            // have let go of its pointer.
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
        std::thread decoder([&] {
            player.mailbox.put(frame(Qt::red));
            player.mailbox.put(frame(Qt::green));
        });
        // Joining first makes sure both frames are in the mailbox, green last, before the view
        // handles its events.
        decoder.join();
        QCoreApplication::processEvents();
        QImage shown = test::renderWidget(view);
        QCOMPARE(shown.pixelColor(160, 160), QColor(Qt::green));
        // A 160 by 90 frame scaled to 320 wide is 180 high, leaving 70 rows above and below; row
        // 10 is inside the upper bar.
        QCOMPARE(shown.pixelColor(160, 10), QColor(Qt::black)); // 16:9 fitted in a square: bars above and below
    }

    void playButtonTogglesThePlayer() {
        FakePlayer player;
        PlayerView view(Controls::inlineBar);
        view.setPlayer(&player);
        auto buttons = view.findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 2);
        // The fake starts out playing, so the first button offers to pause.
        QCOMPARE(buttons[0]->toolTip(), "Pause");
        buttons[0]->click();
        QVERIFY(!player.playing);
        QCOMPARE(buttons[0]->toolTip(), "Play");
    }
};

SHRINKWELL_QTEST_MAIN(PlayerViewTest)
#include "PlayerViewTest.moc"
