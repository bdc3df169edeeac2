// Players started together: the same frames after a seek during playback, abandoned starts, and a
// member that failed to open.
#include "appmodel/player/PlayerGroup.h"

#include "PlayerClips.h"
#include "PumpMainQueue.h"
#include "VirtualPlayerClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace shrinkwell {
namespace {

using namespace std::chrono_literals;
using media::PlayerCore;

// Two players and their group read one virtual clock that moves with the main queue, so positions
// can be compared exactly. The members are declared in order of dependence: queue, clock, players,
// group.
class PlayerGroupTest : public ::testing::Test {
protected:
    ManualMainQueue main;
    test::VirtualPlayerClock clock{main};
    PlayerCore a{main, {.clock = &clock}}, b{main, {.clock = &clock}};
    PlayerGroup group{clock};

    // Both players must be ready before they join the group, each at offset 0. A fatal failure
    // here makes GoogleTest skip the test body.
    void SetUp() override {
        auto clip = test::playerClip();
        ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
        for (auto* p : {&a, &b}) p->open(clip);
        ASSERT_TRUE(test::pumpUntil(main, [&] { return a.state() == PlayerCore::State::ready && b.state() == PlayerCore::State::ready; }));
        group.setMembers({{&a, 0}, {&b, 0}});
    }

    // Without a picture yet it returns -1, which matches no due time, so advance keeps waiting.
    static double shown(PlayerCore& p) {
        auto picture = p.frames().latest();
        return picture ? picture->time : -1;
    }

    // Moves the virtual clock by `by` in steps, pumping, then waits until both players show the
    // frame due at their time.
    void advance(std::chrono::milliseconds by) {
        // Small steps with a real pause let work outside the virtual clock keep up. The durations
        // used here are multiples of 5 ms, so the loop ends exactly on time.
        for (auto end = clock.now() + by; clock.now() < end;) {
            main.advance(5ms);
            std::this_thread::sleep_for(1ms);
        }
        for (auto* p : {&a, &b}) {
            // A player that failed to open has no frame to wait for.
            if (p->state() != PlayerCore::State::ready) continue;
            // Rounds the position down to the start of its frame. At a rate of 30, for example,
            // 0.28 s gives 8.4, so frame 8 is due at about 0.267 s. The small addend keeps a
            // product just under a whole number from falling back a frame.
            double due = std::floor(p->currentTime() * test::playerClipRate + 1e-6) / test::playerClipRate;
            ASSERT_TRUE(test::pumpUntil(main, [&] { return std::abs(shown(*p) - due) < 1e-4; }, std::chrono::seconds(10)))
                << "shows " << shown(*p) << " at " << p->currentTime();
        }
    }
};

TEST_F(PlayerGroupTest, ASeekDuringPlaybackRestartsEveryPlayerOnTheSameFrame) {
    int starts = 0;
    // Adding the flag counts starts alone, since a pause adds 0.
    auto ca = a.playingChanged.connect([&](bool playing) { starts += playing; });
    auto cb = b.playingChanged.connect([&](bool playing) { starts += playing; });
    group.play(0);
    ASSERT_TRUE(test::pumpUntil(main, [&] { return starts == 2; }));
    advance(300ms);
    // Players report playing before they move: the position stands still for startLead, which is
    // 100 ms going by the figures of the next test, so 300 ms of clock time gives 0.2 s.
    EXPECT_NEAR(a.currentTime(), 0.3 - PlayerGroup::startLead.count() / 1000.0, 1e-6);

    group.seek(1.0);
    EXPECT_TRUE(group.isPlaying());
    EXPECT_FALSE(a.isPlaying()) << "the players pause while they seek";
    EXPECT_FALSE(b.isPlaying());
    ASSERT_TRUE(test::pumpUntil(main, [&] { return a.isPlaying() && b.isPlaying(); }));
    EXPECT_NEAR(a.currentTime(), 1.0, 1e-6) << "nothing moves before the shared instant";
    EXPECT_NEAR(b.currentTime(), 1.0, 1e-6);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        advance(70ms);
        // Exact equality is intended. The first 70 ms fall within the lead, so both still stand at
        // 1.0.
        EXPECT_EQ(a.currentTime(), b.currentTime());
        EXPECT_EQ(shown(a), shown(b));
    }
    EXPECT_NEAR(a.currentTime(), 1.0 + 0.28 - PlayerGroup::startLead.count() / 1000.0, 1e-6);
}

TEST_F(PlayerGroupTest, EachMemberPlaysFromItsOwnOffset) {
    group.setMembers({{&a, 0}, {&b, 0.5}});
    group.play(0.2);
    ASSERT_TRUE(test::pumpUntil(main, [&] { return a.isPlaying() && b.isPlaying(); }));
    advance(300ms);
    // From 0.2, 300 ms less the 100 ms lead gives 0.4; the other member adds its offset of 0.5 and
    // reaches 0.9.
    EXPECT_NEAR(a.currentTime(), 0.4, 1e-6);
    EXPECT_NEAR(b.currentTime(), 0.9, 1e-6);
    // The gap between frames equals the offset as long as 0.5 s is a whole number of frames.
    EXPECT_NEAR(shown(b) - shown(a), 0.5, 1e-4);
}

TEST_F(PlayerGroupTest, APauseBeforeTheStartLeavesEveryPlayerPaused) {
    bool anyPlayed = false;
    auto ca = a.playingChanged.connect([&](bool playing) { anyPlayed |= playing; });
    auto cb = b.playingChanged.connect([&](bool playing) { anyPlayed |= playing; });
    group.play(0.5);
    // Replaces a start that is still pending, so the pause has two abandoned starts behind it.
    group.play(0.2);
    group.pause();
    // Requests are answered in order: once these are, every abandoned start has had its answers.
    int answered = 0;
    for (auto* p : {&a, &b}) p->preroll([&](bool) { ++answered; });
    ASSERT_TRUE(test::pumpUntil(main, [&] { return answered == 2; }));
    // Goes well past the start lead, so a start that was still scheduled would show itself.
    main.advance(1s);
    EXPECT_FALSE(anyPlayed);
    EXPECT_FALSE(group.isPlaying());
}

TEST_F(PlayerGroupTest, AMemberThatDidNotOpenDoesNotHoldTheOthersBack) {
    test::TempDir dir;
    test::writeFile(dir / "broken.mov", "not a movie");
    // The player stays a group member while its state turns to failed, and play must not wait for
    // it.
    a.open(dir / "broken.mov");
    ASSERT_TRUE(test::pumpUntil(main, [&] { return a.state() == PlayerCore::State::failed; }));
    group.play(0.4);
    ASSERT_TRUE(test::pumpUntil(main, [&] { return b.isPlaying(); }));
    advance(200ms);
    // 0.4 plus 200 ms less the 100 ms lead gives 0.5, the same timing as with two working players.
    EXPECT_NEAR(b.currentTime(), 0.5, 1e-6);
}

} // namespace
} // namespace shrinkwell
