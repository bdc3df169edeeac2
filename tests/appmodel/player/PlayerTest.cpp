// The front end's player: sound reaches the given output, or the player goes on silently when the
// output does not open; pictures come out as RGBA the painter can read in place.
#include "appmodel/player/Player.h"

#include "PlayerClips.h"
#include "PumpMainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace shrinkwell {
namespace {

using namespace std::chrono_literals;

// Declared before the player in the test, because the sound keeps a reference to it. The counters
// are atomic so that the player may call the sound from another thread while the test reads them.
struct SoundLog {
    bool opens = true;
    std::atomic<int> opened{0}, sampleRate{0}, channels{0};
    std::atomic<std::size_t> frames{0};
};

class LoggedSound : public PlayerSound {
public:
    explicit LoggedSound(SoundLog& log) : log_(log) {}
    bool open(int sampleRate, int channels) override {
        ++log_.opened;
        log_.sampleRate = sampleRate;
        log_.channels = channels;
        return log_.opens;
    }
    // Takes everything offered, so playback is never held back by a full output.
    std::size_t write(const float*, std::size_t frames) override {
        log_.frames += frames;
        return frames;
    }
    // No played position is given, so the player has to reach the end without one.
    std::optional<std::int64_t> playedFrames() const override { return std::nullopt; }
    void reset() override {}

private:
    SoundLog& log_;
};

TEST(PlayerTest, PlaysToTheEndThroughTheSoundOutputOrSilently) {
    auto clip = test::playerClip();
    ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
    for (bool opens : {true, false}) {
        SCOPED_TRACE(opens ? "output opens" : "no device");
        ManualMainQueue main;
        SoundLog log;
        log.opens = opens;
        Player player(main, [&] { return std::make_unique<LoggedSound>(log); });
        player.open(clip);
        // Idle is ruled out as well, so the wait does not end on a state that open has not yet
        // changed.
        ASSERT_TRUE(test::pumpUntil(main, [&] { return player.state() != Player::State::opening && player.state() != Player::State::idle; }));
        ASSERT_EQ(player.state(), Player::State::ready) << player.failure();
        auto facts = player.facts();
        EXPECT_EQ(facts.width, 320);
        EXPECT_EQ(facts.height, 240);
        EXPECT_TRUE(facts.hasSound);

        bool ended = false;
        auto connection = player.ended().connect([&] { ended = true; });
        bool sought = false;
        // Starting at 1.5 leaves only a short rest to play. `sought` also stays false when the
        // seek fails, and the wait then times out.
        player.seek(1.5, true, [&](bool ok) { sought = ok; });
        ASSERT_TRUE(test::pumpUntil(main, [&] { return sought; }));
        player.play();
        auto deadline = std::chrono::steady_clock::now() + 20s;
        // The limit is real time, while the manual queue moves on 5 ms per round; the sleep lets
        // other threads work.
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            main.advance(5ms);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(ended);
        EXPECT_FALSE(player.isPlaying());
        // Holds in both passes: an output that refused to open is not tried again.
        EXPECT_EQ(log.opened, 1);
        if (opens) {
            EXPECT_GT(log.sampleRate, 0);
            EXPECT_GT(log.channels, 0);
            EXPECT_GT(log.frames, 0u); // about half a second of sound
        } else {
            EXPECT_EQ(log.frames, 0u);
        }

        auto picture = player.latestPicture();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 320);
        EXPECT_EQ(picture->height, 240);
        // 320 pixels of 4 bytes make 1280, so the rows carry no padding.
        EXPECT_EQ(picture->rowBytes, 320u * 4);
        EXPECT_GT(picture->time, 1.9);
        player.close();
    }
}

} // namespace
} // namespace shrinkwell
