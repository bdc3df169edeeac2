// The comparison engine: variant titles and choices, the sample cache, samples of a run that was
// overtaken, the discovery error, and columns that stay in step after a seek during playback.
#include "appmodel/compare/ComparisonModel.h"

#include "PlayerClips.h"
#include "ProbeFixtures.h"
#include "PumpMainQueue.h"
#include "DiscoveredTools.h"
#include "VirtualPlayerClock.h"

#include "platform/media/PlayerCore.h"
#include "runtime/Error.h"
#include "tools/MediaProbe.h"
#include "video/estimate/EstimateError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace shrinkwell {
namespace {

namespace fs = std::filesystem;
using test::pumpUntil;
using Kind = ComparisonModel::State::Kind;

TEST(ComparisonVariantTest, TitlesAndChoices) {
    // An automatic quality is titled Medium, and a custom frame rate without a value shows the
    // word Custom.
    ComparisonVariant v{"a", false, {}, QualityLevel::low};
    v.output.resolution = OutputResolution::p720;
    v.output.frameRate = FrameRateLimit::fps30;
    EXPECT_EQ(v.title(), "720p · ≤30 fps · Low");
    v.output.frameRate = FrameRateLimit::custom;
    v.quality = QualityLevel::automatic;
    EXPECT_EQ(v.title(), "720p · ≤Custom fps · Medium");

    // With the resolution left automatic, the starting set varies size and quality together, and
    // the original always comes first, which the tests below rely on.
    EncodingProfile automatic;
    automatic.output.resolution = OutputResolution::automatic;
    std::vector<std::string> titles;
    for (auto& variant : ComparisonVariant::initialVariants(automatic)) titles.push_back(variant.title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Original", "1080p · Low", "1080p · Medium", "Original size · High"}));

    using R = OutputResolution;
    // The choices are the original, the sizes below the source's, and last the one now chosen,
    // even if it is not smaller. For a 1080 source that leaves 720 and 480, with 1080 added
    // because it is selected.
    EXPECT_EQ(ComparisonChoices::resolutions(1080, R::p1080), (std::vector<R>{R::original, R::p720, R::p480, R::p1080}));
    // With the source's height unknown nothing can be ruled out, so all six resolutions are
    // offered.
    EXPECT_EQ(ComparisonChoices::resolutions(std::nullopt, R::original).size(), 6u);
    using F = FrameRateLimit;
    EXPECT_EQ(ComparisonChoices::frameRates(30, F::original),
              (std::vector<F>{F::original, F::fps25, F::fps24, F::fps23_976}));
    // A 24 fps source is not offered 23.976, which is hardly lower; 30 is there just because it is
    // the current choice.
    EXPECT_EQ(ComparisonChoices::frameRates(24, F::fps30), (std::vector<F>{F::original, F::fps30}));
}

// Runs the real model with its services replaced: encoding copies the clip, and probing answers
// with fixed values unless a test says otherwise. Probes and encodes run off the test's thread,
// while results arrive through a main queue that the test pumps by hand. A test can therefore stop
// or overtake a run at a chosen point.
class ComparisonModelTest : public ::testing::Test {
protected:
    ManualMainQueue main;
    test::VirtualPlayerClock clock{main};
    test::TempDir dir;
    fs::path root = dir.path();
    fs::path clip;
    // Counted on the model's worker threads and read by the test, hence atomic.
    std::atomic<int> encodes{0}, holding{0};
    // When set, the probe of a finished sample waits until `released`: the sample is done and
    // the run was not yet cancelled when its encode returned.
    std::atomic<bool> hold{false};
    // Guards released, which a held probe waits for on another thread.
    std::mutex lock;
    std::condition_variable wake;
    bool released = false;
    std::function<Toolchain()> discover = [] { return Toolchain{}; };
    // The original's probe and the sample's encode, unless a test makes them fail.
    std::function<ProbeResult(const Toolchain&, const fs::path&)> probeOriginal = [](const Toolchain&, const fs::path&) {
        return test::playerClipProbe();
    };
    std::function<void()> encodeFails = [] {};
    // Declared last so that it is destroyed first, while the queue, the clock and the members its
    // services reach through this still exist.
    std::unique_ptr<ComparisonModel> model;

    void SetUp() override {
        clip = test::playerClip();
        ASSERT_FALSE(clip.empty()) << "ffmpeg could not make the clip";
        // The samples are written here, and tempFiles() throws if the directory does not exist.
        fs::create_directories(root / "Temp");
        ComparisonModel::Services services{
            .discover = [this] { return discover(); },
            .locate = [this](const MediaItem&, bool, const std::function<void(double)>&) { return std::optional(clip); },
            .probe = [this](const Toolchain& tools, const fs::path& file, std::stop_token) {
                // The original's probe is never held, so the run gets past it and stops at its
                // first finished sample. The time limit lets a failing test end instead of
                // hanging.
                if (hold && file != clip) {
                    ++holding;
                    std::unique_lock l(lock);
                    wake.wait_for(l, std::chrono::seconds(60), [&] { return released; });
                }
                return file == clip ? probeOriginal(tools, file) : test::playerClipProbe();
            },
            .encode = [this](const Toolchain&, const MediaItem&, const fs::path&, const ProbeResult&, const EncodingProfile&,
                             double, double, const fs::path& output, const ComparisonModel::NoteHandler& onNote,
                             std::stop_token) {
                // Counted before it may fail, so the number is of encodes started, not of samples
                // made.
                ++encodes;
                encodeFails();
                // Without options copy_file throws if the output exists, so each sample needs a
                // path of its own.
                fs::copy_file(clip, output);
                onNote("chosen by measurement");
            },
            .workspace = [this] { return Workspace(root); },
            .makePlayer = [this] { return std::make_unique<Player>(main, Player::SoundFactory{}, &clock); },
        };
        model = std::make_unique<ComparisonModel>(main, std::move(services), clock);
    }
    void TearDown() override {
        {
            // A test that failed early may leave a probe waiting; releasing it here spares the up
            // to 60 seconds it would still wait.
            std::lock_guard l(lock);
            released = true;
        }
        wake.notify_all();
    }

    MediaItem item() const {
        MediaItem i;
        i.source = MediaSource::file(clip.string());
        // The clip's length as the model knows it from the item; ranges longer than these two
        // seconds are cut.
        i.duration = Seconds{2};
        return i;
    }
    // The original plus the given number of samples, at most three in these tests. A larger set
    // begins with the smaller one, so a second run can find the first one's samples in the cache.
    std::vector<ComparisonVariant> variants(int samples) const {
        auto all = ComparisonVariant::initialVariants({});
        all.resize(1 + samples);
        return all;
    }
    size_t tempFiles() const {
        return std::distance(fs::directory_iterator(root / "Temp"), fs::directory_iterator());
    }
    // Moves virtual time in small steps and sleeps a little real time after each, so that the
    // players' own threads get a chance to deliver frames before the clock runs ahead of them.
    void advance(std::chrono::milliseconds by) {
        for (auto end = clock.now() + by; clock.now() < end;) {
            main.advance(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Stops pumping at a failure too, so a failed run returns false at once instead of using up
    // the time limit. Tests that expect a failure call it for that and then read the state's text.
    bool ready() {
        return pumpUntil(main, [&] { return model->state().kind == Kind::ready || model->state().kind == Kind::failed; }) &&
               model->state().kind == Kind::ready;
    }
};

TEST_F(ComparisonModelTest, EncodesOnlyMissingSamplesAndStopDeletesThem) {
    model->prepare(item(), {}, variants(2), 0, 10, false);
    // Nothing has been pumped yet, so the state is still the one prepare() set before returning.
    EXPECT_EQ(model->state(), ComparisonModel::State::working("Locating the original…"));
    ASSERT_TRUE(ready()) << model->state().text;
    EXPECT_EQ(encodes, 2);
    ASSERT_EQ(model->columns().size(), 3u);
    EXPECT_EQ(model->length(), 2) << "a range longer than the video is cut to it";
    EXPECT_FALSE(model->columns()[0].isSample);
    EXPECT_EQ(model->columns()[0].detail, "320×240 · 30 fps · 0 kbps");
    EXPECT_EQ(model->columns()[1].note, "chosen by measurement");
    ASSERT_TRUE(model->columns()[1].profile);
    EXPECT_EQ(tempFiles(), 2u);

    // reset() clears the state but keeps the samples, unlike stop() below, which deletes their
    // files.
    model->reset();
    EXPECT_EQ(model->state().kind, Kind::idle);
    // Two of the three samples are cached, so a single encode is added: 2 + 1 = 3.
    model->prepare(item(), {}, variants(3), 0, 10, false);
    ASSERT_TRUE(ready());
    EXPECT_EQ(encodes, 3) << "the two kept samples play again without encoding";
    EXPECT_EQ(tempFiles(), 3u);

    model->stop();
    EXPECT_EQ(tempFiles(), 0u);
    EXPECT_TRUE(model->columns().empty());
}

TEST_F(ComparisonModelTest, ASampleFinishedAfterStopLeavesNothingBehind) {
    hold = true;
    model->prepare(item(), {}, variants(1), 0, 1, false);
    // From here the sample's file is written but its run is not finished, which is the moment at
    // which stop() could miss it.
    ASSERT_TRUE(pumpUntil(main, [&] { return holding == 1; }));
    model->stop();
    {
        // Set under the lock, so that the probe cannot check the flag and fall asleep between the
        // change and the notification.
        std::lock_guard l(lock);
        released = true;
    }
    wake.notify_all();
    ASSERT_TRUE(pumpUntil(main, [&] { return tempFiles() == 0; }, std::chrono::seconds(10)))
        << "the overtaken run's sample stays in Temp";
    EXPECT_NE(model->state().kind, Kind::ready);
    EXPECT_TRUE(model->columns().empty());

    hold = false;
    // Runs whatever the stopped run still posted, so that it cannot mix with the next one.
    main.pump();
    model->prepare(item(), {}, variants(1), 0, 1, false);
    ASSERT_TRUE(ready());
    // One encode for the stopped run and one for this; a cached sample would have left the count
    // at 1.
    EXPECT_EQ(encodes, 2) << "the dropped sample never entered the cache";
}

// A run whose result already waits in the main queue when a newer run starts is dropped: the
// columns are the newer run's.
TEST_F(ComparisonModelTest, AnOlderRunFinishingAfterANewerOneStartedIsDropped) {
    // Empties the queue first, so that the one post waited for below is the run's result and
    // nothing older.
    main.pump();
    model->prepare(item(), {}, variants(0), 0, 1, false); // the original alone: its only post is the result
    ASSERT_TRUE(test::waitPosted(main, 1)) << "the first run never finished";
    // Started without pumping in between: the first result is still queued and is delivered only
    // after this run has begun.
    model->prepare(item(), {}, variants(1), 0, 1, false);
    ASSERT_TRUE(ready()) << model->state().text;
    EXPECT_EQ(model->columns().size(), 2u) << "the first run's columns were shown";
    EXPECT_EQ(encodes, 1);
}

TEST_F(ComparisonModelTest, ADiscoveryFailureReportsItsOwnSentence) {
    discover = []() -> Toolchain { throw Error("ExifTool was not found. Install it and try again."); };
    // Discovery runs inside prepare(), so the failure is already the state when it returns and no
    // pumping is needed.
    model->prepare(item(), {}, variants(1), 0, 1, false);
    EXPECT_EQ(model->state(), ComparisonModel::State::failed("ExifTool was not found. Install it and try again."));
}

// A tool's own words (its log lines, addresses and paths) stay in the log: the window says what
// happened and what to do.
TEST_F(ComparisonModelTest, AToolsFailureIsShownAsASentence) {
    const std::string name = "\u201C" + clip.filename().string() + "\u201D";
    const std::string unreadable = name + " could not be read as a video: it may be damaged, cut short or not a video. "
                                          "Check that it plays in a video player, then compare again.";
    const std::string unencodable = "A sample of " + name + " could not be encoded: the encoder stopped with an error. "
                                    "Check that the video plays in a video player, or choose other settings and compare again.";
    // Holds a memory address and the clip's full path, so the search at the end has something to
    // find if the tool's words leak through.
    const std::string ffprobeSaid = "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5602ac1a2700] moov atom not found\n" + clip.string() +
                                    ": Invalid data found when processing input";
    struct Case {
        const char* name;
        std::function<ProbeResult(const Toolchain&, const fs::path&)> probe;
        std::function<void()> encode;
        std::string expected;
    };
    // Kept aside because the loop overwrites probeOriginal, and the last two cases need a probe
    // that works.
    const auto probed = probeOriginal;
    const auto encoded = [] {};
    // The stage that fails picks the sentence: a failed probe of the original says the video is
    // unreadable, a failed encode that the sample could not be made. The kind of error thrown
    // within a stage makes no difference.
    const Case cases[] = {
        {"the probe cannot read the original",
         [&](const Toolchain&, const fs::path&) -> ProbeResult { throw ToolError::failed("ffprobe", ffprobeSaid); },
         encoded, unreadable},
        {"the probe answers no JSON",
         [](const Toolchain&, const fs::path&) -> ProbeResult { throw ToolError::badJSON("ffprobe"); }, encoded, unreadable},
        {"the sample's encode fails", probed,
         [] { throw EstimateError::sampleFailed("[hevc @ 0x55d0c0] Invalid NAL unit size (1852 > 1090)."); }, unencodable},
        {"ffmpeg fails", probed, [] { throw ToolError::failed("ffmpeg", "[libx265 @ 0x55d0c0] broken pipe"); }, unencodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        probeOriginal = c.probe;
        encodeFails = c.encode;
        // The same model goes through all cases. The previous failure must be gone once prepare()
        // returns, or ready() would stop at it.
        model->prepare(item(), {}, variants(1), 0, 1, false);
        ASSERT_FALSE(ready());
        EXPECT_EQ(model->state().text, c.expected);
        // The file's name may appear in the sentence, but not the directory it is in.
        for (const auto& raw : std::vector<std::string>{"@ 0x", "ffprobe", "ffmpeg", "Invalid", clip.parent_path().string()})
            EXPECT_EQ(model->state().text.find(raw), std::string::npos) << raw;
    }
}

// A HEIC cut short and named as a video, probed by the real ffprobe.
TEST_F(ComparisonModelTest, ACutHeicNamedAsAVideoIsShownAsUnreadable) {
    const auto heic = test::sharedDir() / "fixtures" / "heic" / "IMG_1853.HEIC";
    if (test::sharedDir().empty() || !fs::exists(heic)) GTEST_SKIP() << "the shared fixtures are not on this machine";
    auto tools = test::discoveredTools();
    if (auto* missing = std::get_if<std::string>(&tools)) GTEST_SKIP() << *missing;
    {
        std::ifstream in(heic, std::ios::binary);
        std::string head(40'000, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        // Writes just the bytes read, in case the file is shorter than 40,000. The stream is a
        // temporary, so it is closed, and the data flushed, before anything probes the file.
        std::ofstream(root / "cut.mov", std::ios::binary).write(head.data(), in.gcount());
    }
    // The services compare with clip, so replacing it makes the cut file the original, the one
    // probed through probeOriginal.
    clip = root / "cut.mov";
    discover = [found = std::get<Toolchain>(tools)] { return found; };
    probeOriginal = [](const Toolchain& found, const fs::path& file) { return MediaProbe{found}.probe(file, {}); };
    model->prepare(item(), {}, variants(1), 0, 1, false);
    ASSERT_FALSE(ready());
    EXPECT_EQ(model->state().text, "\u201Ccut.mov\u201D could not be read as a video: it may be damaged, cut short or "
                                   "not a video. Check that it plays in a video player, then compare again.");
}

TEST_F(ComparisonModelTest, ColumnsShowTheSameTimeAfterASeekDuringPlayback) {
    model->prepare(item(), {}, variants(1), 0, 2, false);
    ASSERT_TRUE(ready());
    auto& a = model->columns()[0].player->core();
    auto& b = model->columns()[1].player->core();
    // Both cores must be ready first, so that playback starts from two loaded players.
    ASSERT_TRUE(pumpUntil(main, [&] { return a.state() == media::PlayerCore::State::ready && b.state() == media::PlayerCore::State::ready; }));
    model->togglePlay();
    ASSERT_TRUE(pumpUntil(main, [&] { return a.isPlaying() && b.isPlaying(); }));
    advance(std::chrono::milliseconds(200));
    model->seek(1.0);
    EXPECT_TRUE(model->isPlaying());
    // After the seek the model counts as playing at once, while the players may still be preparing
    // the new position; times are compared once both run again.
    ASSERT_TRUE(pumpUntil(main, [&] { return a.isPlaying() && b.isPlaying(); }));
    for (int i = 0; i < 3; ++i) {
        advance(std::chrono::milliseconds(70));
        // Exact equality can be asked for because both players read the same virtual clock.
        // Checking at three moments would show a drift that one check could miss.
        EXPECT_EQ(a.currentTime(), b.currentTime());
    }
    EXPECT_GE(a.currentTime(), 1.0);
}

TEST_F(ComparisonModelTest, StepsFollowTheFrameGridAndTheEndStopsWithoutLoop) {
    model->prepare(item(), {}, variants(1), 0, 2, false);
    ASSERT_TRUE(ready());
    // The grid comes from the clip's 30 fps: one step is 1/30 s. A step back from 0 stays at 0,
    // and the next one forward lands on 1/30.
    EXPECT_DOUBLE_EQ(model->stepInterval(), 1.0 / 30);
    EXPECT_DOUBLE_EQ(model->firstFrameTime(), 2.0 / 30);
    model->step(-1);
    EXPECT_EQ(model->position(), 0);
    model->step(1);
    EXPECT_DOUBLE_EQ(model->position(), 1.0 / 30);
    model->seek(5);
    model->step(1);
    EXPECT_EQ(model->position(), 2) << "a step past the end stops at the end";

    // Looping has to be off before playback, or reaching the end would not stop it.
    model->setLoops(false);
    model->togglePlay();
    EXPECT_TRUE(model->isPlaying());
    EXPECT_EQ(model->position(), 0) << "Play at the end starts from the beginning";
    // Up to 6 seconds of virtual time for a 2-second range, so a player that never stops fails the
    // next check instead of looping forever.
    for (int i = 0; i < 600 && model->isPlaying(); ++i) advance(std::chrono::milliseconds(10));
    EXPECT_FALSE(model->isPlaying());
    EXPECT_EQ(model->position(), model->length());
}

} // namespace
} // namespace shrinkwell
