/*
 * Runs the prober on made-up videos and checks which it probes, how many at once, what reaches the
 * candidates and what the cache keeps. ProbeGate stands in for the photo library, the local files
 * and ffprobe, and holds each probe until the test releases it. ProberHarness starts a model on
 * that gate and gives it the candidates. A test then starts the prober, releases probes and pumps
 * the main queue until the results have arrived there. Probes run on other threads, so progress is
 * awaited with pumpUntil rather than assumed.
 */
#include "LibraryModelHarness.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace shrinkwell {
namespace {

using namespace std::chrono_literals;
using test::LibraryModelHarness;
using test::pumpUntil;
using test::videoCandidate;

// Probes that wait until the test lets them end, in the order they started.
struct ProbeGate {
    // Guards the counters and sets below, which the services use on the probing threads while the
    // test waits on its own.
    std::mutex mutex;
    std::condition_variable_any changed;
    // Also the next ticket: a probe takes the current value as its number and then raises it.
    int started = 0;
    // A running total, not a number of free places. The probe with ticket n may end once this
    // exceeds n, so a release made before the start lets later probes straight through.
    int released = 0;
    int inFlight = 0;
    int mostInFlight = 0;
    // Ids that fail at three different steps: no asset is found, the asset has no local file, or
    // the probe throws. Tests fill them before starting the prober.
    std::set<std::string> gone, cloudOnly, unreadable;

    VideoProber::Services services() {
        VideoProber::Services services;
        services.assets = [this](const std::vector<std::string>& ids) {
            std::lock_guard guard(mutex);
            std::map<std::string, photos::Asset> found;
            for (const auto& id : ids)
                if (!gone.contains(id)) found[id].localIdentifier = id;
            return found;
        };
        services.localFile = [this](const photos::Asset& asset) -> std::optional<std::filesystem::path> {
            std::lock_guard guard(mutex);
            if (cloudOnly.contains(asset.localIdentifier)) return std::nullopt;
            return "/library/" + asset.localIdentifier + ".mov";
        };
        services.probe = [this](const std::filesystem::path& file, const Toolchain&, std::stop_token stop) {
            std::unique_lock lock(mutex);
            const int ticket = started++;
            mostInFlight = std::max(mostInFlight, ++inFlight);
            changed.notify_all();
            // Gives the predicate's value: false when the probe is stopped or 60 seconds pass
            // without its release. After release(1), ticket 0 goes on while tickets 1 to 5 keep
            // waiting.
            const bool let = changed.wait_for(lock, stop, std::chrono::seconds(60), [&] { return released > ticket; });
            // The lock is held again here, and the count drops before either throw, so cancelled
            // and failed probes do not stay in flight.
            --inFlight;
            if (!let) throw CancelledError();
            // The file's stem is the asset's id, because localFile builds the path from it.
            if (unreadable.contains(file.stem().string())) throw Error("ffprobe could not read the file.");
            ProbeResult probe;
            probe.videoCodec = "hevc";
            probe.frameRate = 30;
            return probe;
        };
        return services;
    }
    void release(int count) {
        std::lock_guard guard(mutex);
        released += count;
        changed.notify_all();
    }
    int startedCount() {
        std::lock_guard guard(mutex);
        return started;
    }
};

struct ProberHarness : LibraryModelHarness {
    // Declared before the model so that it is destroyed after it: the services in the model hold a
    // pointer to this gate.
    ProbeGate gate;
    std::unique_ptr<AppModel> model;

    explicit ProberHarness(std::vector<VideoCandidate> candidates) {
        auto options = libraryOptions();
        options.probeServices = gate.services();
        model = startOnLibrary(std::move(options));
        model->videoList().setCandidates(std::move(candidates));
        main.pump();
    }
    ~ProberHarness() {
        // Lets waiting probes end before the model goes, so that its destruction need not sit out
        // their wait. The number only has to exceed every ticket a test hands out.
        gate.release(1'000'000);
        model.reset();
    }
    int probedCount() {
        int probed = 0;
        for (const auto& candidate : model->videoList().candidates()) probed += candidate.probe.has_value();
        return probed;
    }
};

std::vector<VideoCandidate> videos(int count) {
    std::vector<VideoCandidate> list;
    for (int i = 0; i < count; ++i) list.push_back(videoCandidate("V" + std::to_string(i)));
    return list;
}

// Checks the selection alone, without a model. Items keep the order of the candidates, and each
// index must lead back to the candidate with that id.
TEST(VideoProbing, TheWorkListHoldsTheUnprobedVideosTheFilterShows) {
    auto candidate = [](std::string id, int width, int height) { return videoCandidate(std::move(id), width, height); };
    auto probed = candidate("probed", 1920, 1080);
    probed.probe = ProbeResult{};
    const std::vector<VideoCandidate> list = {candidate("UHD", 3840, 2160), candidate("HD", 1920, 1080),
                                              candidate("QHD", 2560, 1440), candidate("no-size", 0, 1080), probed};
    struct Case {
        ResolutionFilter filter;
        std::int64_t minLongestSide;
        std::vector<std::string> probed;
    };
    // The minimum applies to videos above full HD only and is inclusive. From 3000, UHD passes
    // with 3840 and HD is exempt, while QHD falls out with 2560; from 3841, UHD misses by one. The
    // video without a width and the one already probed are in no expected list.
    const Case cases[] = {
        {ResolutionFilter::fullHD, 2560, {"HD"}},
        {ResolutionFilter::aboveFullHD, 2560, {"UHD", "QHD"}},
        {ResolutionFilter::aboveFullHD, 3840, {"UHD"}},
        {ResolutionFilter::all, 3000, {"UHD", "HD"}},
        {ResolutionFilter::all, 3841, {"HD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.filter)) + " from " + std::to_string(c.minLongestSide));
        std::vector<std::string> ids;
        for (const auto& item : VideoProber::workList(list, c.filter, c.minLongestSide)) {
            EXPECT_EQ(list[item.index].id, item.id);
            ids.push_back(item.id);
        }
        EXPECT_EQ(ids, c.probed);
    }
}

TEST(VideoProbing, SixProbesRunAtOnceAndTheCacheIsWrittenEveryFiftyResultsAndAtTheEnd) {
    ProberHarness h(videos(120));
    h.model->prober().start();
    EXPECT_TRUE(h.model->prober().isRunning());
    EXPECT_EQ(h.model->prober().total(), 120);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.gate.startedCount() == 6; }));

    // Releases one probe at a time and waits for its successor, which pins both the number at work
    // and the moment of each save. After result 1 the seventh probe has started; from result 114
    // on, all 120 have, and the count stays there.
    for (int result = 1; result <= 120; ++result) {
        h.gate.release(1);
        ASSERT_TRUE(pumpUntil(h.main, [&] { return h.model->prober().done() == result; })) << result;
        ASSERT_TRUE(pumpUntil(h.main, [&] { return h.gate.startedCount() == std::min(result + 6, 120); })) << result;
        // One result short of the first save there must be no cache file at all.
        if (result == 49) {
            EXPECT_FALSE(std::filesystem::exists(h.cachePath()));
        } else if (result == 50 || result == 100) {
            SCOPED_TRACE(result);
            // The file is awaited, since the save may finish after the count has reached the main
            // thread.
            ASSERT_TRUE(pumpUntil(h.main, [&] { return h.savedCache() && h.savedCache()->probes.size() == std::size_t(result); }));
            EXPECT_FALSE(h.savedCache()->lastScan.has_value()); // a save of the probes, not of the scan
        }
    }
    EXPECT_EQ(h.gate.mostInFlight, 6);
    // The end saves the whole scan, each video with its facts.
    ASSERT_TRUE(pumpUntil(h.main, [&] { return !h.model->prober().isRunning(); }));
    // 120 is no multiple of 50, so the last 20 results reach the cache through the save at the
    // end.
    auto saved = h.savedCache();
    ASSERT_TRUE(saved && saved->lastScan);
    EXPECT_EQ(saved->probes.size(), 120u);
    EXPECT_TRUE(std::all_of(saved->lastScan->candidates.begin(), saved->lastScan->candidates.end(),
                            [](const VideoCandidate& c) { return c.probe.has_value(); }));
    EXPECT_EQ(h.probedCount(), 120);
    // The list shows the count once its delayed rebuild has run.
    h.main.advance(VideoList::rebuildDelay);
    EXPECT_EQ(h.model->videoList().profilingShown(), 120);
}

TEST(VideoProbing, AVideoReplacedDuringItsProbeDoesNotGetTheOldFilesFacts) {
    const TimePoint before(std::chrono::seconds(1'700'000'000));
    ProberHarness h({videoCandidate("kept", 1920, 1080, before), videoCandidate("replaced", 1920, 1080, before)});
    h.model->prober().start();
    // Both probes must be under way before the list changes; otherwise the new file's date could
    // be the one probed.
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.gate.startedCount() == 2; }));
    // The library gives the same identifier a new file while the old one is probed.
    h.model->videoList().setCandidates({videoCandidate("kept", 1920, 1080, before), videoCandidate("replaced", 1920, 1080, before + 60s)});
    // Both results arrive after the change. "kept" has the same date and takes its facts, while
    // "replaced" is now 60 seconds newer and must not.
    h.gate.release(2);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return !h.model->prober().isRunning(); }));

    EXPECT_TRUE(h.model->videoList().candidates()[0].probe.has_value());
    EXPECT_FALSE(h.model->videoList().candidates()[1].probe.has_value());
    // The cache keeps the result under the date probed, so it never comes back to the new file...
    auto saved = h.savedCache();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->probes.at("replaced").modificationDate, before);
    bool applied = false;
    // Applying the cache is a second way for the old facts to reach the new file, so the dates
    // must be compared here too.
    h.model->scan().applyCachedProfiles([&] { applied = true; });
    ASSERT_TRUE(pumpUntil(h.main, [&] { return applied; }));
    EXPECT_FALSE(h.model->videoList().candidates()[1].probe.has_value());
    // ...which the next probing reads afresh.
    EXPECT_EQ(VideoProber::workList(h.model->videoList().candidates(), ResolutionFilter::all, 2560).size(), 1u);
}

TEST(VideoProbing, GoneCloudOnlyAndUnreadableVideosCountAsDoneAndStayUnprobed) {
    ProberHarness h({videoCandidate("gone"), videoCandidate("cloud"), videoCandidate("broken"), videoCandidate("fine")});
    h.gate.gone = {"gone"};
    h.gate.cloudOnly = {"cloud"};
    h.gate.unreadable = {"broken"};
    // Released before the start: at most four tickets are drawn, so no probe has to wait.
    h.gate.release(10);
    h.model->prober().start();
    ASSERT_TRUE(pumpUntil(h.main, [&] { return !h.model->prober().isRunning(); }));
    // Failures count as done as well; otherwise the pass would never reach its total of 4.
    EXPECT_EQ(h.model->prober().done(), 4);
    EXPECT_EQ(h.probedCount(), 1);
    // The two are "broken" and "fine". "gone" has no asset and "cloud" no file, so neither reaches
    // the probe.
    EXPECT_EQ(h.gate.startedCount(), 2); // only files on this computer are probed
    auto saved = h.savedCache();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->probes.size(), 1u);
    EXPECT_TRUE(saved->probes.contains("fine"));
}

TEST(VideoProbing, AVideoFfprobeCouldNotReadIsNotProbedAgainUntilItsFileChanges) {
    const TimePoint before(std::chrono::seconds(1'700'000'000));
    auto list = [&](TimePoint brokenDate) {
        return std::vector<VideoCandidate>{videoCandidate("broken", 1920, 1080, brokenDate),
                                           videoCandidate("cloud", 1920, 1080, before)};
    };
    ProberHarness h(list(before));
    h.gate.unreadable = {"broken"};
    h.gate.cloudOnly = {"cloud"};
    h.gate.release(100);
    // Takes the model as an argument because the harness's model is replaced halfway through.
    auto probeOnce = [&](AppModel& model) {
        model.prober().start();
        return pumpUntil(h.main, [&] { return !model.prober().isRunning(); });
    };
    ASSERT_TRUE(probeOnce(*h.model));
    // Only "broken" reached the probe. Its failure is cached under the file's date, which is what
    // later tells an unchanged file from a new one.
    EXPECT_EQ(h.gate.startedCount(), 1);
    auto saved = h.savedCache();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->failedProbes, (std::map<std::string, std::optional<TimePoint>>{{"broken", before}}))
        << "a video not on this computer is tried again";

    // The next launch reads the failure back and leaves the unchanged file alone.
    auto options = h.libraryOptions();
    // The new model uses the same gate, so startedCount goes on from 1 and an unchanged count
    // proves that nothing was probed again.
    options.probeServices = h.gate.services();
    h.model.reset();
    h.model = h.startOnLibrary(std::move(options));
    h.model->videoList().setCandidates(list(before));
    ASSERT_TRUE(probeOnce(*h.model));
    EXPECT_EQ(h.gate.startedCount(), 1);
    EXPECT_EQ(h.model->prober().total(), 1); // only the cloud video was looked for

    // A date 60 seconds later no longer matches the cached failure, so "broken" is probed a second
    // time and the count becomes 2.
    h.model->videoList().setCandidates(list(before + 60s));
    ASSERT_TRUE(probeOnce(*h.model));
    EXPECT_EQ(h.gate.startedCount(), 2);
}

TEST(VideoProbing, StartsOnlyWhenItCanAndIsNeededAndNeverTwiceAtOnce) {
    {
        SCOPED_TRACE("nothing to probe");
        // Without a size the video is not in the work list, and an empty list must not leave the
        // prober running.
        ProberHarness h({videoCandidate("small", 0, 0)});
        h.model->prober().start();
        EXPECT_FALSE(h.model->prober().isRunning());
        EXPECT_EQ(h.model->prober().total(), 0);
    }
    {
        SCOPED_TRACE("no full access");
        ProberHarness h(videos(1));
        // Withdrawn after the harness has set its candidates, so there is work to do and access
        // alone prevents the start.
        h.library.state->authorized = false;
        h.model->prober().start();
        EXPECT_FALSE(h.model->prober().isRunning());
    }
    {
        SCOPED_TRACE("tools missing");
        ProberHarness h(videos(1));
        auto options = h.libraryOptions();
        options.discoverTools = []() -> Toolchain { throw ToolError::missing({"ffprobe"}); };
        // A second model beside the harness's own, because the tools are found through the options
        // a model starts with.
        auto model = h.startOnLibrary(std::move(options));
        model->videoList().setCandidates(videos(1));
        model->prober().start();
        EXPECT_FALSE(model->prober().isRunning());
    }
    ProberHarness h(videos(8));
    h.model->prober().start();
    // The pass is already running on 8 videos. Had the second start taken a new work list, the
    // total would be 20.
    h.model->videoList().setCandidates(videos(20));
    h.model->prober().start(); // the running work list stays
    EXPECT_EQ(h.model->prober().total(), 8);
}

TEST(VideoProbing, AScanCancelsProbingAtOnceAndProbesAgainAtItsEnd) {
    ProberHarness h(videos(10));
    // The scan must find the same ten videos, as its result replaces the candidates set by the
    // harness.
    h.library.state->videos = videos(10);
    h.model->prober().start();
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.gate.startedCount() == 6; }));
    h.model->scan().startAudit(ScanMode::background);
    // Checked without pumping: cancelling takes effect within startAudit itself.
    EXPECT_FALSE(h.model->prober().isRunning());
    // The probes in flight end unheard, and nothing more starts for the cancelled pass.
    h.gate.release(6);
    h.main.pump();
    EXPECT_EQ(h.probedCount(), 0);
    // The scan's end starts a new pass over what is still unprobed.
    ASSERT_TRUE(pumpUntil(h.main, [&] { return h.model->scan().hasLibrary(); }));
    EXPECT_TRUE(h.model->prober().isRunning());
    EXPECT_EQ(h.model->prober().total(), 10);
    // Switched off while the second pass runs; that pass may still finish, and the setting is
    // tested by the next scan.
    h.settings.setDeepAudit(false);
    h.gate.release(100);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return !h.model->prober().isRunning(); }));
    h.model->scan().startAudit(ScanMode::shown);
    ASSERT_TRUE(pumpUntil(h.main, [&] { return !h.model->scan().isScanning(); }));
    EXPECT_FALSE(h.model->prober().isRunning()); // deep audit off: no probing after the scan
}

} // namespace
} // namespace shrinkwell
