// The player core on generated clips, on a virtual clock: exact and tolerant seeks by the decoded
// frame's time, steps, preroll and a start at a given instant, the end time, sound through the
// output or silently, failures, loads that replace each other, and closing while decoding.
#include "platform/media/PlayerCore.h"

#include "PlayerClips.h"
#include "PumpMainQueue.h"
#include "VirtualPlayerClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <thread>

namespace shrinkwell::media {
namespace {

using namespace std::chrono_literals;
using test::pumpUntil;

// One frame's length in seconds, 1/30 or about 0.0333, so 10 * frame is the key frame at 0.333.
constexpr double frame = 1 / test::playerClipRate;

// The time of the first frame at or after `t` on the clip's 30 fps grid.
double frameAtOrAfter(double t) { return std::ceil(t * test::playerClipRate - 1e-6) / test::playerClipRate; }

// Two kinds of time meet here. Decoding runs on its own thread in real time, while playback
// positions follow a virtual clock that the test moves with main.advance(). Waiting for decoded
// work therefore means pumping the queue, and moving the position means advancing the clock.
class PlayerCoreTest : public ::testing::Test {
protected:
    // Declared before the clock, which is built from it and so must also be destroyed first.
    ManualMainQueue main;
    test::VirtualPlayerClock clock{main};

    // Called without an argument, this passes an empty factory, and the tests that do so expect
    // positions from the virtual clock alone.
    std::unique_ptr<PlayerCore> player(PlayerCore::AudioOutputFactory audio = {}) {
        return std::make_unique<PlayerCore>(main, PlayerCore::Options{.clock = &clock, .audio = std::move(audio)});
    }

    // Fatal assertions return from the enclosing function without a value, so this helper has to
    // be void.
    void openReady(PlayerCore& p, const std::filesystem::path& clip) {
        ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
        p.open(clip);
        // Waits for the end of opening, not for ready, so that a failed load ends the wait at once
        // and the next check can print its message.
        ASSERT_TRUE(pumpUntil(main, [&] { return p.state() != PlayerCore::State::opening; }));
        ASSERT_EQ(p.state(), PlayerCore::State::ready) << p.failure();
    }

    // Seeks and waits for the answer; the picture at the target is then in the mailbox.
    bool seek(PlayerCore& p, double t, SeekMode mode) {
        // The optional tells "not answered yet" from "answered false". If the wait runs out, the
        // seek counts as unfinished.
        std::optional<bool> finished;
        p.seek(t, mode, [&](bool f) { finished = f; });
        EXPECT_TRUE(pumpUntil(main, [&] { return finished.has_value(); }));
        return finished.value_or(false);
    }

    // The callback's flag is ignored: a step that cannot move, such as back from 0, only has to be
    // answered.
    void step(PlayerCore& p, int frames) {
        bool done = false;
        p.stepFrame(frames, [&](bool) { done = true; });
        ASSERT_TRUE(pumpUntil(main, [&] { return done; }));
    }

    // An empty mailbox gives -1, a time no frame has, so it cannot pass for the picture at 0.
    double shownTime(PlayerCore& p) {
        auto picture = p.frames().latest();
        return picture ? picture->time : -1;
    }

    // Moves the virtual clock in small steps until `done` holds, letting the players keep up.
    template <typename Condition>
    bool advanceUntil(Condition done, std::chrono::milliseconds stepSize = 5ms) {
        // The 30 s limit is real time, so a player that hangs fails the test however far the
        // virtual clock has gone. The condition is checked before each advance, so the clock
        // stands still once it holds. The 1 ms sleep gives the decoding threads real time to work
        // between steps.
        for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
            main.pump();
            if (done()) return true;
            main.advance(stepSize);
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

TEST_F(PlayerCoreTest, OpeningPublishesTheFileFactsAndShowsTheFirstPicture) {
    auto p = player();
    openReady(*p, test::playerClip());
    EXPECT_NEAR(p->facts().duration.count(), 2.0, 0.05);
    EXPECT_EQ(p->facts().displayWidth, 320);
    EXPECT_EQ(p->facts().displayHeight, 240);
    EXPECT_NEAR(p->facts().frameRate, 30, 0.01);
    EXPECT_TRUE(p->facts().hasSound);
    // Being ready is not taken to mean that a picture is already there, so the first one is waited
    // for separately.
    ASSERT_TRUE(pumpUntil(main, [&] { return p->frames().latest() != nullptr; }));
    auto first = p->frames().latest();
    EXPECT_EQ(first->time, 0);
    EXPECT_EQ(first->bitmap.width, 320);
    EXPECT_EQ(first->bitmap.height, 240);
    EXPECT_EQ(first->bitmap.channels, 4);
}

TEST_F(PlayerCoreTest, PicturesAreMadeAtTheSideTheViewAsks) {
    auto p = player();
    // Set before opening, so it applies from the first picture on. The clip is 240x320 once
    // upright; a longer side of 160 halves it to 120x160.
    p->setPictureSide(160);
    openReady(*p, test::rotatedPlayerClip());
    ASSERT_TRUE(seek(*p, 0.5, SeekMode::exact));
    EXPECT_EQ(p->frames().latest()->bitmap.width, 120);
    EXPECT_EQ(p->frames().latest()->bitmap.height, 160);
    // Side 0 lifts the limit, which brings the width back to 240. The steps that follow make the
    // player produce new pictures, as the one already in the mailbox was made at the old size.
    p->setPictureSide(0);
    step(*p, 2);
    EXPECT_EQ(p->frames().latest()->bitmap.width, 240) << "pictures made after the change have the new size";
    EXPECT_EQ(p->facts().displayWidth, 240) << "the facts keep the video's own size";
}

TEST_F(PlayerCoreTest, ExactSeekLandsOnTheFirstFrameAtOrAfterTheTarget) {
    struct Case {
        const char* clip;
        double target;
    };
    // Key frames sit every 10 frames (0, 0.333, 0.667, …); the rest need decoding from the one before.
    const Case cases[] = {
        {"plain", 0.0},    {"plain", 0.2},   {"plain", 10 * frame}, {"plain", 0.35}, {"plain", 0.9999},
        {"plain", 19 * frame}, {"plain", 0.64}, {"plain", 29.5 * frame},
        {"plain", 1.95},   {"plain", 0.5},   {"rotated", 0.35},     {"rotated", 1.0}, {"hdr", 0.25},
        {"hdr", 10 * frame}, {"hdr", 0.95},
    };
    std::map<std::string, std::filesystem::path> clips = {
        {"plain", test::playerClip()}, {"rotated", test::rotatedPlayerClip()}, {"hdr", test::hdrPlayerClip()}};
    // One player per clip serves all its cases, so each seek starts where the one before left the
    // decoder. The plain clip goes from 0.9999 back to 0.633, for example, which tests backward
    // seeks as well as forward ones.
    std::map<std::string, std::unique_ptr<PlayerCore>> players;
    for (auto& [name, clip] : clips) {
        players[name] = player();
        openReady(*players[name], clip);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " at " + std::to_string(c.target));
        auto& p = *players[c.clip];
        ASSERT_TRUE(seek(p, c.target, SeekMode::exact));
        // For a target of 0.35, 0.35 * 30 = 10.5 rounds up to frame 11, so the picture's time is
        // 0.3667 while the player's time stays 0.35. A target of 0.9999 gives 29.997 and so frame
        // 30, at 1.0.
        EXPECT_NEAR(shownTime(p), frameAtOrAfter(c.target), 1e-4);
        EXPECT_NEAR(p.currentTime(), c.target, 1e-6) << "the player's time is the target itself";
    }
    auto rotated = players["rotated"]->frames().latest();
    EXPECT_EQ(rotated->bitmap.width, 240) << "the picture is turned by the display matrix";
    EXPECT_EQ(rotated->bitmap.height, 320);
    EXPECT_EQ(players["rotated"]->facts().displayWidth, 240);
    EXPECT_EQ(players["rotated"]->facts().displayHeight, 320);
}

TEST_F(PlayerCoreTest, ExactSeekShowsThePictureThatPlayingFromTheStartReaches) {
    auto p = player();
    openReady(*p, test::playerClip());
    ASSERT_TRUE(seek(*p, 0, SeekMode::exact));
    // Thirteen single steps decode in order from the start and give the reference picture. Frame
    // 13 is not a key frame; it depends on decoding from frame 10.
    for (int i = 0; i < 13; ++i) step(*p, 1);
    auto stepped = p->frames().latest();
    ASSERT_NEAR(stepped->time, 13 * frame, 1e-4);
    // Moves the decoder away first, so the seek back to frame 13 cannot succeed by staying where
    // it was.
    ASSERT_TRUE(seek(*p, 1.5, SeekMode::exact));
    ASSERT_TRUE(seek(*p, 13 * frame, SeekMode::exact));
    EXPECT_EQ(p->frames().latest()->bitmap.pixels, stepped->bitmap.pixels) << "a seek between key frames shows that frame, not its key frame";
}

TEST_F(PlayerCoreTest, AFileWhoseClockStartsLateCountsFromItsStart) {
    auto p = player();
    // A transport stream's time stamps start at about 1.4 s, and a seek in it can land past the target.
    openReady(*p, test::generatedMedia("player-late-start.ts", {"-i", test::playerClip().string(), "-c", "copy"}));
    // This wait has to come first: with no picture yet, the time would be -1 and pass the check
    // below for the wrong reason.
    ASSERT_TRUE(pumpUntil(main, [&] { return p->frames().latest() != nullptr; }));
    EXPECT_LT(shownTime(*p), frame);
    ASSERT_TRUE(seek(*p, 0.5, SeekMode::exact));
    EXPECT_GE(shownTime(*p), 0.5);
    EXPECT_LT(shownTime(*p), 0.5 + frame);
}

TEST_F(PlayerCoreTest, TolerantSeekLandsOnTheKeyFrameBeforeTheTarget) {
    auto p = player();
    openReady(*p, test::playerClip());
    // Key frames are 10 frames apart. Target 0.5 is frame 15, so it falls back to frame 10; 0.7 is
    // frame 21 and falls to 20; 1.2 is frame 36 and falls to 30; 0.1 is frame 3 and falls to 0.
    const std::pair<double, double> cases[] = {{0.5, 10 * frame}, {0.7, 20 * frame}, {1.2, 30 * frame}, {0.1, 0}};
    for (auto [target, keyFrame] : cases) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(seek(*p, target, SeekMode::tolerant));
        EXPECT_NEAR(shownTime(*p), keyFrame, 1e-4);
        // Unlike after an exact seek, the player's time moves to the key frame and does not stay
        // at the target.
        EXPECT_NEAR(p->currentTime(), keyFrame, 1e-4);
    }
}

TEST_F(PlayerCoreTest, TheDolbyVisionFixturePlaysItsBaseLayerUprightToItsEnd) {
    // Without a shared folder the path stays empty, so the test is skipped instead of looking for
    // the fixture relative to the working directory.
    const auto clip = test::sharedDir().empty() ? std::filesystem::path() : test::sharedDir() / "fixtures/dolby_vision/dolbyVision-hdr.MOV";
    if (clip.empty() || !std::filesystem::exists(clip)) GTEST_SKIP() << "the shared fixture dolby_vision/dolbyVision-hdr.MOV is not there";
    auto p = player();
    openReady(*p, clip);
    EXPECT_EQ(p->facts().displayWidth, 720) << "its display matrix turns it upright";
    EXPECT_EQ(p->facts().displayHeight, 1280);
    EXPECT_TRUE(p->facts().hasSound);
    ASSERT_TRUE(seek(*p, frame, SeekMode::exact));
    EXPECT_NEAR(shownTime(*p), frame, 1e-4);
    auto picture = p->frames().latest();
    EXPECT_EQ(picture->bitmap.width, 720);
    EXPECT_EQ(picture->bitmap.height, 1280);
    bool ended = false;
    auto c = p->ended.connect([&] { ended = true; });
    p->play();
    ASSERT_TRUE(advanceUntil([&] { return ended; }));
    EXPECT_NEAR(p->currentTime(), 0.1067, 0.001);
}

TEST_F(PlayerCoreTest, ASeekAskedForDuringAnotherReplacesIt) {
    auto p = player();
    openReady(*p, test::longGopClip());
    std::optional<bool> first, second;
    // The first decodes nearly the whole single-key-frame clip; the second arrives meanwhile.
    p->seek(9.9, SeekMode::exact, [&](bool f) { first = f; });
    p->seek(0.1, SeekMode::exact, [&](bool f) { second = f; });
    // Both callbacks must come: a replaced seek is still answered, with false. The picture must
    // then belong to the second, whose target 0.1 is exactly frame 3.
    ASSERT_TRUE(pumpUntil(main, [&] { return first && second; }));
    EXPECT_FALSE(*first);
    EXPECT_TRUE(*second);
    EXPECT_NEAR(shownTime(*p), 0.1, 1e-4);
}

TEST_F(PlayerCoreTest, StepsMoveOneFrameAcrossKeyFramesAndStopAtTheStart) {
    auto p = player();
    openReady(*p, test::playerClip());
    struct Case {
        double from;
        int frames;
        double expected;
    };
    // The cases cover a plain step each way, stepping back off a key frame, stepping onto one, and
    // going back three frames across one. At frame 0 and at frame 59, the clip's last, the step
    // leaves the picture where it is.
    const Case cases[] = {
        {5 * frame, 1, 6 * frame},   {5 * frame, -1, 4 * frame}, {10 * frame, -1, 9 * frame},
        {9 * frame, 1, 10 * frame},  {0, -1, 0},                 {20 * frame, -3, 17 * frame},
        {59 * frame, 1, 59 * frame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " by " + std::to_string(c.frames));
        ASSERT_TRUE(seek(*p, c.from, SeekMode::exact));
        step(*p, c.frames);
        EXPECT_NEAR(shownTime(*p), c.expected, 1e-4);
        EXPECT_NEAR(p->currentTime(), c.expected, 1e-4);
    }
}

TEST_F(PlayerCoreTest, PlayStartsAtTheGivenInstantAndKeepsToTheClock) {
    auto p = player();
    openReady(*p, test::playerClip());
    ASSERT_TRUE(seek(*p, 0.5, SeekMode::exact));
    bool prerolled = false;
    // Prerolling finishes before the start instant is chosen, so the decoding work does not eat
    // into the 100 ms of lead.
    p->preroll([&](bool) { prerolled = true; });
    ASSERT_TRUE(pumpUntil(main, [&] { return prerolled; }));
    auto start = clock.now() + 100ms;
    p->play(start);
    EXPECT_TRUE(p->isPlaying());
    main.advance(90ms);
    // The virtual clock is now 10 ms short of the start. The real sleep gives the decoding thread
    // a chance to show a picture too early, if it were going to.
    std::this_thread::sleep_for(20ms);
    EXPECT_NEAR(shownTime(*p), 0.5, 1e-4) << "nothing moves before the start instant";
    EXPECT_NEAR(p->currentTime(), 0.5, 1e-6);
    // 0.3 s after the start the picture is the frame of 0.8 s.
    ASSERT_TRUE(advanceUntil([&] { return clock.now() >= start + 300ms; }, 10ms));
    // The clock stands at 90 + 31 * 10 = 400 ms, exactly 300 ms past the start, so the position is
    // 0.5 + 0.3 = 0.8, which is frame 24. The picture may come a little later in real time, so it
    // is waited for with the clock standing still.
    ASSERT_TRUE(pumpUntil(main, [&] { return std::abs(shownTime(*p) - 0.8) < 1e-4; }, std::chrono::seconds(10)));
    EXPECT_NEAR(p->currentTime(), 0.8, 1e-6);
    p->pause();
    main.advance(500ms);
    EXPECT_NEAR(p->currentTime(), 0.8, 1e-6) << "pause holds the time";
}

TEST_F(PlayerCoreTest, ARateChangeGoesOnFromWhereTheClockIs) {
    auto p = player();
    openReady(*p, test::playerClip());
    p->play();
    main.advance(100ms);
    p->setRate(2);
    main.advance(100ms);
    // 100 ms at rate 1 plus 100 ms at rate 2 makes 0.1 + 0.2 = 0.3. Applying the new rate to the
    // whole time since play() would give 0.4 instead.
    EXPECT_NEAR(p->currentTime(), 0.3, 1e-6);
    p->setRate(0);
    main.advance(100ms);
    EXPECT_NEAR(p->currentTime(), 0.3, 1e-6) << "rate 0 holds the picture";
    EXPECT_TRUE(p->isPlaying());
}

TEST_F(PlayerCoreTest, PositionTicksArriveOnTheMainQueueWhilePlaying) {
    auto p = player();
    openReady(*p, test::playerClip());
    std::vector<double> ticks;
    auto c = p->positionTick.connect([&](double t) { ticks.push_back(t); });
    p->play();
    main.advance(350ms);
    p->pause();
    main.advance(500ms);
    // In 350 ms, ticks fall at 0.1, 0.2 and 0.3. The one due at 0.4 must not come, although the
    // clock runs on for 500 ms after the pause.
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_NEAR(ticks[0], 0.1, 1e-6);
    EXPECT_NEAR(ticks[2], 0.3, 1e-6);
}

// The last picture is the frame just before the end, whether the clock moves at the pace of the
// frames or has passed the end before they are decoded (a busy machine): every frame then comes late.
constexpr std::chrono::milliseconds paces[] = {5ms, 1000ms};

TEST_F(PlayerCoreTest, EndTimeStopsWithinOneFrameAndAnnouncesTheEnd) {
    for (auto pace : paces) {
        SCOPED_TRACE(pace.count());
        auto p = player();
        openReady(*p, test::playerClip());
        int ends = 0;
        auto c = p->ended.connect([&] { ++ends; });
        p->setEndTime(0.5);
        ASSERT_TRUE(seek(*p, 0.2, SeekMode::exact));
        p->play();
        ASSERT_TRUE(advanceUntil([&] { return ends > 0; }, pace));
        EXPECT_FALSE(p->isPlaying());
        EXPECT_NEAR(p->currentTime(), 0.5, 1e-6);
        double last = shownTime(*p);
        // Frame 15 lies exactly at 0.5 and is left out, so the last picture is frame 14 at 0.4667.
        EXPECT_LT(last, 0.5);
        EXPECT_GE(last, 0.5 - frame - 1e-4) << "the last picture is the frame just before the end";
        // Another second on the clock shows that the end is announced once and that the position
        // does not run past it.
        main.advance(1s);
        EXPECT_EQ(ends, 1);
        EXPECT_NEAR(p->currentTime(), 0.5, 1e-6);
    }
}

TEST_F(PlayerCoreTest, PlayingToTheEndOfTheFileAnnouncesTheEnd) {
    for (auto pace : paces) {
        SCOPED_TRACE(pace.count());
        auto p = player();
        openReady(*p, test::playerClip());
        bool ended = false;
        auto c = p->ended.connect([&] { ended = true; });
        ASSERT_TRUE(seek(*p, 1.8, SeekMode::exact));
        p->play();
        ASSERT_TRUE(advanceUntil([&] { return ended; }, pace));
        // The last of the 60 frames starts at 59/30 = 1.9667, but it lasts until 2.0, so the
        // position ends one frame later than the picture's time.
        EXPECT_NEAR(shownTime(*p), 59 * frame, 1e-4);
        EXPECT_NEAR(p->currentTime(), 2.0, 1e-4);
    }
}

// A machine too busy to keep up: every look at this clock finds it 50 ms later, so the player's
// work always takes longer than the frames it shows last.
class BusyClock final : public PlayerClock {
public:
    // Time depends only on how often it is asked for: the first call gives 50 ms, the second 100
    // ms. The counter is atomic because the player may look from more than one thread, and mutable
    // because now() is const.
    TimePoint now() const override { return TimePoint(std::chrono::milliseconds(50) * ++looks_); }
    // Ignores the requested instant and names a real one 1 ms away, so a wait on this clock is
    // short and the player soon looks again.
    TimePoint wakeBy(TimePoint) const override { return std::chrono::steady_clock::now() + 1ms; }

private:
    mutable std::atomic<std::int64_t> looks_{0};
};

TEST_F(PlayerCoreTest, AMachineTooBusyToCatchUpStillShowsLateFrames) {
    // Declared before the player, which holds a pointer to it and must be destroyed first.
    BusyClock busy;
    PlayerCore p(main, PlayerCore::Options{.clock = &busy});
    openReady(p, test::playerClip());
    ASSERT_TRUE(seek(p, 0, SeekMode::exact));
    bool ended = false;
    auto c = p.ended.connect([&] { ended = true; });
    // Read just before play(), so the pictures shown by opening and seeking are not counted.
    const auto before = p.frames().serial();
    p.play();
    // Pumping is enough here, with no advance, because this clock moves whenever the player looks
    // at it.
    ASSERT_TRUE(pumpUntil(main, [&] { return ended; }));
    // Two seconds of frames, each one late: a picture at least every tenth of a second, where skipping
    // every late frame would show the last one alone.
    EXPECT_GE(p.frames().serial() - before, 5u);
}

// Plays what it is given at the virtual clock's pace.
class FakeSoundDevice final : public AudioOutput {
public:
    explicit FakeSoundDevice(bool opens) : opens_(opens) {}
    // Keeps the format even when it refuses to open, so a test can read what the player asked for.
    bool open(const Format& f) override {
        format = f;
        return opens_;
    }
    // Takes everything at once and never reports a full buffer. The samples are dropped; only
    // their number is kept.
    std::size_t write(const float*, std::size_t frames) override {
        written += static_cast<std::int64_t>(frames);
        return frames;
    }
    // The count changes only when a test sets it, so the test decides how far the sound has got,
    // independently of what was written.
    std::optional<std::int64_t> playedFrames() const override { return played.load(); }
    void reset() override { ++resets; }

    Format format;
    // Atomic because the decoding thread writes sound while the test reads and sets these counts.
    std::atomic<std::int64_t> written{0}, played{0};
    std::atomic<int> resets{0};

private:
    bool opens_;
};

TEST_F(PlayerCoreTest, SoundIsResampledIntoTheOutputAndItsClockDrivesThePosition) {
    // The player owns the device; this plain pointer lets the test steer it and is used only while
    // the player lives.
    FakeSoundDevice* device = nullptr;
    auto p = player([&] {
        auto d = std::make_unique<FakeSoundDevice>(true);
        device = d.get();
        return d;
    });
    openReady(*p, test::playerClip());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->format.sampleRate, 48000);
    EXPECT_EQ(device->format.channels, 2);
    p->play();
    // The device has played half a second while the steady (virtual) clock stood still.
    device->played = 24000;
    // 24000 frames at 48000 per second are 0.5 s. The virtual clock has not moved, so only the
    // device's count can have brought the position there.
    ASSERT_TRUE(pumpUntil(main, [&] { return std::abs(p->currentTime() - 0.5) < 0.02; }, std::chrono::seconds(10)));
    ASSERT_TRUE(pumpUntil(main, [&] { return device->written >= 12000; }, std::chrono::seconds(10)));
    p->setMuted(true);
    // A request made after the mute is answered once the decoding thread has finished any write
    // begun before it.
    bool answered = false;
    p->preroll([&](bool) { answered = true; });
    ASSERT_TRUE(pumpUntil(main, [&] { return answered; }));
    std::int64_t atMute = device->written;
    device->played = 48000;
    const double mutedAt = shownTime(*p);
    // Another 0.3 s is nine frames of playback, which gives the decoding thread plenty of
    // occasions to write if muting did not stop it.
    ASSERT_TRUE(advanceUntil([&] { return shownTime(*p) >= mutedAt + 0.3; })) << "playback goes on, on the clock";
    EXPECT_EQ(device->written, atMute) << "a muted player writes nothing";
}

TEST_F(PlayerCoreTest, WithoutADevicePlaybackRunsSilentlyOnTheClock) {
    // The factory does deliver a device, but its open() refuses, so the player has to fall back to
    // the clock.
    auto p = player([] { return std::make_unique<FakeSoundDevice>(false); });
    openReady(*p, test::playerClip());
    bool ended = false;
    auto c = p->ended.connect([&] { ended = true; });
    p->setEndTime(0.4);
    p->play();
    main.advance(200ms);
    // No sound count moves here, so the 200 ms on the virtual clock alone must give 0.2.
    EXPECT_NEAR(p->currentTime(), 0.2, 1e-6);
    ASSERT_TRUE(advanceUntil([&] { return ended; }));
    EXPECT_NEAR(p->currentTime(), 0.4, 1e-6);
}

TEST_F(PlayerCoreTest, AFileThatDoesNotOpenFailsWithTheDecodersMessage) {
    test::TempDir dir;
    // The file exists and can be read but holds no media, so the failure comes from probing its
    // content and not from the file system.
    test::writeFile(dir / "broken.mp4", std::string(4096, 'x'));
    struct Case {
        std::filesystem::path file;
        std::string message;
    };
    const Case cases[] = {{dir / "broken.mp4", "Invalid data found when processing input"},
                          {dir / "missing.mp4", "No such file or directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto p = player();
        p->open(c.file);
        // Even a missing file leaves the state at opening here: open() returns before the outcome
        // is known, and the outcome arrives only when the main queue is pumped.
        EXPECT_EQ(p->state(), PlayerCore::State::opening);
        ASSERT_TRUE(pumpUntil(main, [&] { return p->state() != PlayerCore::State::opening; }));
        EXPECT_EQ(p->state(), PlayerCore::State::failed);
        EXPECT_EQ(p->failure(), c.message);
        std::optional<bool> sought;
        p->seek(1, SeekMode::exact, [&](bool f) { sought = f; });
        ASSERT_TRUE(pumpUntil(main, [&] { return sought.has_value(); })) << "a request to a failed player is still answered";
        EXPECT_FALSE(*sought);
    }
}

TEST_F(PlayerCoreTest, ANewerLoadDropsWhatTheOlderOneStillReports) {
    test::TempDir dir;
    test::writeFile(dir / "broken.mp4", std::string(4096, 'x'));
    auto p = player();
    std::vector<PlayerCore::State> states;
    // Records the state as it is when the signal arrives, so a late report from the first load
    // would show up as an extra entry.
    auto c = p->stateChanged.connect([&] { states.push_back(p->state()); });
    bool oldSeekAnswered = false;
    p->open(dir / "broken.mp4");
    p->seek(1, SeekMode::exact, [&](bool) { oldSeekAnswered = true; });
    // Let the first load fail on its thread before the second starts; its report waits in the queue.
    ASSERT_TRUE(test::waitPosted(main, 2));
    // Opening the second clip pumps the queue, which also delivers what the first load left there.
    // Those reports must change nothing.
    openReady(*p, test::rotatedPlayerClip());
    main.pump();
    // The second open() takes the player through idle before opening again. No failed state
    // appears, though the first load did fail.
    EXPECT_EQ(states, (std::vector{PlayerCore::State::opening, PlayerCore::State::idle, PlayerCore::State::opening,
                                   PlayerCore::State::ready}));
    // A seek that belongs to a dropped load gets no answer at all, unlike one replaced by another
    // seek in the same load, which is answered with false.
    EXPECT_FALSE(oldSeekAnswered);
    EXPECT_EQ(p->facts().displayWidth, 240);
    EXPECT_TRUE(p->failure().empty());
}

TEST_F(PlayerCoreTest, ClosingWhileDecodingReturns) {
    auto clip = test::longGopClip();
    ASSERT_FALSE(clip.empty());
    // The delays let the close arrive at different points: right after the request, shortly after
    // it, and well into the decoding.
    for (auto when : {0ms, 5ms, 20ms}) {
        SCOPED_TRACE(when.count());
        auto p = player();
        openReady(*p, clip);
        // An exact seek near the end of a single-key-frame clip decodes almost every frame.
        p->seek(9.9, SeekMode::exact);
        std::this_thread::sleep_for(when);
        // The player is handed to the lambda, so that closing it runs under the time limit. A
        // shared_ptr keeps the lambda copyable, which a captured unique_ptr would not, and mutable
        // lets it reset its own capture.
        EXPECT_TRUE(test::returnsWithin(30s, [core = std::shared_ptr<PlayerCore>(std::move(p))]() mutable { core.reset(); }))
            << "closing waits for the decoding thread, which does not stop";
    }
}

} // namespace
} // namespace shrinkwell::media
