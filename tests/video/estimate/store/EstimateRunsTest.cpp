// Estimate runs and batches: the states an item goes through, cancelling, replacing, and batches,
// driven step by step with a fake original, probe and estimator. Worker steps run only when the
// test pumps them, so every interleaving below is exact.
#include "runtime/Json.h"
#include "video/estimate/store/EstimateStore.h"

#include "library/PhotoLibraryError.h"
#include "runtime/Error.h"
#include "tools/Toolchain.h"
#include "video/estimate/EstimateError.h"

#include "EstimateStoreTestSupport.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

using State = EstimateStore::State;
using Progress = EstimateStore::Progress;
using test::videoFile;

// Builds an expected running state. The arguments are in another order than in State::running so
// that the common case, a quick run at fraction 0, needs only its message.
State running(const char* message, double fraction = 0, EstimateMode mode = EstimateMode::quick) {
    return State::running(mode, fraction, message);
}

// Turns a state into text so that a whole sequence can be compared as strings. Idle is the absence
// of a state, not a kind. std::to_string writes six decimals, so a fraction of 0.5 reads
// "@0.500000". The mode is left out; tests that depend on it read it from the state or compare
// whole State values.
std::string describe(const std::optional<State>& state) {
    if (!state) return "idle";
    switch (state->kind) {
    case State::Kind::running: return "running " + state->message + " @" + std::to_string(state->fraction);
    case State::Kind::failed: return "failed " + state->message;
    case State::Kind::needsDownload: return "needsDownload";
    }
    return "?";
}

// Gives each test a store whose main-thread steps wait on one hand-pumped queue and whose
// background work waits on another. Pumping them in turn stops a run between two steps, and
// settle() lets it finish. The service fakes read the fixture's fields when they are called, so a
// test can swap toolsFound, locate or estimate after the store exists.
class EstimateRuns : public ::testing::Test {
protected:
    // Builds the store on first use, so a test can write estimates.json beforehand. After
    // store_.reset() the next call makes a new store on the same file, which then loads whatever
    // earlier cases saved there.
    EstimateStore& store() {
        if (!store_) store_ = std::make_unique<EstimateStore>(dir / "estimates.json", main, services());
        return *store_;
    }

    EstimateStore::Services services() {
        EstimateStore::Services s;
        s.toolchain = [this]() -> std::optional<Toolchain> {
            if (!toolsFound) return std::nullopt;
            // An empty toolchain will do, because the probe and the estimator that receive it are
            // fakes too.
            return Toolchain{};
        };
        s.locate = [this](const MediaItem& item, bool allowDownload, const Progress& progress) {
            // Recorded before the fake runs, so a lookup that throws or finds nothing counts as
            // well. The order shows which items a batch took, and when.
            located.push_back(item.id());
            // Kept past the call so that a test can send a report after the run has ended.
            lastDownloadProgress = progress;
            return locate(item, allowDownload, progress);
        };
        s.probe = [this](const fs::path&, const Toolchain&, std::stop_token) {
            ++probes;
            return probed;
        };
        s.estimate = [this](const EstimateStore::EstimateRequest& request, const Progress& progress, std::stop_token) {
            requests.push_back(request);
            lastSampleProgress = progress;
            return estimate(request, progress);
        };
        s.workspace = [this] { return Workspace(dir / "Output"); };
        s.background = [this](std::function<void()> work) { workers.post(std::move(work)); };
        return s;
    }

    // Runs main-thread and worker steps until nothing is left.
    void settle() {
        // The counts are added, not joined with ||, so that both queues are pumped on every pass.
        // A step on one queue can post to the other, so the work is done only when a full pass ran
        // nothing on either.
        while (main.pump() + workers.pump() > 0) {
        }
    }
    std::optional<State> stateOf(const MediaItem& item) { return store().state(item); }
    // Looks under the fixture's current profile only; an estimate made with other settings has
    // another key and does not count.
    bool stored(const MediaItem& item) { return store().estimate(item, profile).has_value(); }
    // A batch asks for a profile per item; this answers with the fixture's profile for each of
    // them.
    std::function<EncodingProfile(const MediaItem&)> sameProfile() {
        return [this](const MediaItem&) { return profile; };
    }

    test::TempDir dir;
    ManualMainQueue main;
    ManualMainQueue workers;
    EncodingProfile profile;
    bool toolsFound = true;
    // By default the original is found at once under the item's own path, with no download report.
    std::function<std::optional<fs::path>(const MediaItem&, bool, const Progress&)> locate =
        [](const MediaItem& item, bool, const Progress&) { return fs::path(item.source.value); };
    std::function<CompressionEstimate(const EstimateStore::EstimateRequest&, const Progress&)> estimate =
        [](const EstimateStore::EstimateRequest&, const Progress&) { return test::estimateAt(100); };
    ProbeResult probed;
    int probes = 0;
    std::vector<std::string> located;
    std::vector<EstimateStore::EstimateRequest> requests;
    Progress lastDownloadProgress;
    Progress lastSampleProgress;
    // Declared last so that it is destroyed first: the store's services capture the fixture and
    // use the queues, the folder and the fakes above.
    std::unique_ptr<EstimateStore> store_;
};

// Crosses four starting states with three commands. The result is read straight after the command,
// with no pump in between, so it shows what the command itself does: start gives Preparing and
// startBatch gives Waiting from any state, while cancel clears a running state and leaves the two
// ended ones.
TEST_F(EstimateRuns, WhatEachCommandDoesFromEachState) {
    enum class From { idle, failed, needsDownload, running };
    enum class Command { start, startBatch, cancel };
    struct Case {
        From from;
        Command command;
        const char* expected;
    };
    const Case cases[] = {
        {From::idle, Command::start, "running Preparing @0.000000"},
        {From::failed, Command::start, "running Preparing @0.000000"},
        {From::needsDownload, Command::start, "running Preparing @0.000000"},
        {From::running, Command::start, "running Preparing @0.000000"},
        {From::idle, Command::startBatch, "running Waiting @0.000000"},
        {From::failed, Command::startBatch, "running Waiting @0.000000"},
        {From::needsDownload, Command::startBatch, "running Waiting @0.000000"},
        {From::running, Command::startBatch, "running Waiting @0.000000"},
        {From::idle, Command::cancel, "idle"},
        {From::failed, Command::cancel, "failed ffmpeg was not found"},
        {From::needsDownload, Command::cancel, "needsDownload"},
        {From::running, Command::cancel, "idle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from) << ", command " << int(c.command));
        store_.reset();
        const MediaItem item = videoFile("/v/a.mov");
        // Missing tools bring about the failed state, and a lookup that returns nothing brings
        // about needsDownload.
        toolsFound = c.from != From::failed;
        locate = [&](const MediaItem& i, bool, const Progress&) {
            return c.from == From::needsDownload ? std::nullopt : std::optional(fs::path(i.source.value));
        };
        if (c.from != From::idle) store().start(item, profile, EstimateMode::quick, false);
        // Failed and needsDownload are ends of a run, so the run is settled to reach them. The
        // running case gets a single main pump instead, which leaves its worker step queued and
        // the run half done.
        if (c.from != From::running && c.from != From::idle) settle();
        if (c.from == From::running) main.pump();
        // Guards the set-up: a case that missed its starting state would otherwise test the wrong
        // thing.
        ASSERT_EQ(stateOf(item).has_value(), c.from != From::idle);

        // The tools are back before the command, so a failure seen afterwards is the old one being
        // kept, not a new one.
        toolsFound = true;
        if (c.command == Command::start) store().start(item, profile, EstimateMode::quick, true);
        if (c.command == Command::startBatch) store().startBatch({item}, sameProfile(), EstimateMode::quick);
        if (c.command == Command::cancel) store().cancel(item);
        EXPECT_EQ(describe(stateOf(item)), c.expected);
    }
}

TEST_F(EstimateRuns, ASuccessfulRunGoesThroughEveryStageAndSaves) {
    MediaItem item = videoFile("/v/a.mov");
    item.probe.reset();
    locate = [](const MediaItem&, bool, const Progress& progress) {
        // Shown as 99%, because the percentage is cut down rather than rounded. It appears only in
        // the message; the state's fraction stays 0 during a download.
        progress(0.999);
        return fs::path("/v/a.mov");
    };
    estimate = [](const EstimateStore::EstimateRequest&, const Progress& progress) {
        progress(0.5);
        return test::estimateAt(100);
    };
    std::vector<std::string> seen;
    // Reads the state at each signal, so the list holds one entry per announced change, in order.
    auto watch = store().statesChanged.connect([&] { seen.push_back(describe(stateOf(item))); });

    store().start(item, profile, EstimateMode::quick, true);
    settle();

    // The closing "idle" is what success looks like: the state goes away and the result is found
    // through estimate() instead.
    const std::vector<std::string> expected = {
        "running Preparing @0.000000",           "running Locating the original @0.000000",
        "running Downloading from iCloud 99% @0.000000", "running Encoding samples @0.000000",
        "running Encoding samples 2 of 3 @0.500000", "idle"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(store().estimate(item, profile), test::estimateAt(100));
    // Looks for the item's key in the file itself, which shows that the run saved without a
    // separate call.
    EXPECT_NE(test::readFile(dir / "estimates.json").find(EstimateStore::estimateKey(item, profile)), std::string::npos);
    EXPECT_EQ(probes, 1) << "the item had no probe with a duration";
}

TEST_F(EstimateRuns, TheRunAsksTheEstimatorWithTheItemsFacts) {
    MediaItem item = videoFile("/v/a.mov");
    item.probe.reset();
    // A size of zero counts as unknown, so the probe's 5,000 bytes take its place in the request.
    item.sizeBytes = 0;
    probed.sizeBytes = 5'000;
    probed.duration = Seconds{60};
    MediaItem probedItem = videoFile("/v/b.mov");

    store().start(item, profile, EstimateMode::accurate, false);
    // Single runs of different items go side by side: this start does not replace the first, and
    // both requests reach the estimator.
    store().start(probedItem, profile, EstimateMode::quick, false);
    settle();

    ASSERT_EQ(requests.size(), 2u);
    if (requests[0].source != fs::path("/v/a.mov")) std::swap(requests[0], requests[1]); // b needs no probe
    EXPECT_EQ(requests[0].source, fs::path("/v/a.mov"));
    EXPECT_EQ(requests[0].originalBytes, 5'000) << "the probe's size when the item has none";
    EXPECT_EQ(requests[0].mode, EstimateMode::accurate);
    EXPECT_EQ(requests[1].originalBytes, 100'000'000);
    EXPECT_EQ(requests[1].workspace, Workspace(dir / "Output"));
    EXPECT_EQ(probes, 1) << "an item whose probe knows its duration is not probed again";
}

// Ends a run in a different way in each row by swapping one fake. Errors from the tools or the
// encoder are replaced by a sentence about the file, the app's own sentences pass through
// unchanged, and a CancelledError leaves the item idle rather than failed.
TEST_F(EstimateRuns, EveryOutcomeEndsInItsState) {
    struct Case {
        const char* name;
        bool toolsFound;
        std::function<std::optional<fs::path>(const MediaItem&, bool, const Progress&)> locate;
        std::function<CompressionEstimate(const EstimateStore::EstimateRequest&, const Progress&)> estimate;
        std::string expected;
    };
    auto here = [](const MediaItem&, bool, const Progress&) { return std::optional(fs::path("/v/a.mov")); };
    auto good = [](const EstimateStore::EstimateRequest&, const Progress&) { return test::estimateAt(1); };
    const Case cases[] = {
        {"tools missing", false, here, good, "failed ffmpeg was not found"},
        {"only in remote storage", true, [](const MediaItem&, bool, const Progress&) { return std::optional<fs::path>(); },
         good, "needsDownload"},
        {"asset gone", true,
         [](const MediaItem&, bool, const Progress&) -> std::optional<fs::path> {
             // The expected text comes from the same error's what(), so this row holds whatever
             // the wording is, as long as it is passed on unchanged.
             throw PhotoLibraryError::assetNotFound("X/L0/001");
         },
         good, "failed " + std::string(PhotoLibraryError::assetNotFound("X/L0/001").what())},
        // A tool's own words (its paths and log lines) stay in the log; the person reads a sentence.
        {"file unreadable to the probe", true, here,
         [](const EstimateStore::EstimateRequest&, const Progress&) -> CompressionEstimate {
             // None of this text may reach the state. The sentence names only a.mov although
             // videoFile puts the full path in filename, so just the last part of the path is
             // shown.
             throw ToolError::failed("ffprobe", "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5602ac1a2700] moov atom not found\n"
                                                "/v/a.mov: Invalid data found when processing input");
         },
         "failed \u201Ca.mov\u201D could not be read as a video: it may be damaged, cut short or not a video. Check "
         "that it plays in a video player, then estimate again."},
        {"encoder failed", true, here,
         [](const EstimateStore::EstimateRequest&, const Progress&) -> CompressionEstimate {
             throw EstimateError::sampleFailed("[hevc @ 0x55d0] Invalid NAL unit size (1852 > 1090).");
         },
         "failed A sample of \u201Ca.mov\u201D could not be encoded: the encoder stopped with an error. Check that "
         "the video plays in a video player, or choose other settings and estimate again."},
        {"our own sentence", true, here,
         [](const EstimateStore::EstimateRequest&, const Progress&) -> CompressionEstimate {
             // A plain Error is taken as already written for the person and appears word for word.
             throw Error("The disk \u201COutput\u201D is full. Free some space, then estimate again.");
         },
         "failed The disk \u201COutput\u201D is full. Free some space, then estimate again."},
        {"encoder stopped", true, here,
         [](const EstimateStore::EstimateRequest&, const Progress&) -> CompressionEstimate { throw CancelledError(); },
         "idle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_.reset();
        toolsFound = c.toolsFound;
        locate = c.locate;
        estimate = c.estimate;
        MediaItem item = videoFile("/v/a.mov");
        store().start(item, profile, EstimateMode::quick, false);
        settle();
        EXPECT_EQ(describe(stateOf(item)), c.expected);
        EXPECT_FALSE(stored(item));
        // The rows share one folder, so a file written by any earlier row would be caught here as
        // well.
        EXPECT_FALSE(fs::exists(dir / "estimates.json")) << "only a successful run saves";
    }
}

// Checks how a fraction becomes a message. Accurate mode counts 10 samples, so 0.5 gives 5 of 10;
// quick mode counts 3, so 0.5 gives 1.5, shown as 2 of 3. For downloads 0.999 is cut to 99%, and
// only a full 1.0 reads 100%.
TEST_F(EstimateRuns, ProgressMessages) {
    struct Case {
        const char* name;
        EstimateMode mode;
        bool download;
        double fraction;
        State expected;
    };
    const Case cases[] = {
        {"accurate half way", EstimateMode::accurate, false, 0.5,
         running("Encoding samples 5 of 10", 0.5, EstimateMode::accurate)},
        {"quick half way rounds up", EstimateMode::quick, false, 0.5, running("Encoding samples 2 of 3", 0.5)},
        {"download cut down", EstimateMode::quick, true, 0.999, running("Downloading from iCloud 99%")},
        {"download done", EstimateMode::quick, true, 1.0, running("Downloading from iCloud 100%")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_.reset();
        locate = [&](const MediaItem& item, bool, const Progress& progress) {
            if (c.download) progress(c.fraction);
            return std::optional(fs::path(item.source.value));
        };
        estimate = [&](const EstimateStore::EstimateRequest&, const Progress& progress) {
            if (!c.download) progress(c.fraction);
            return test::estimateAt(1);
        };
        MediaItem item = videoFile("/v/a.mov");
        // The wanted state passes by in the middle of a run, so every state is recorded and
        // searched afterwards. Whole states are kept, not their text, so that mode and fraction
        // are compared too.
        std::vector<std::optional<State>> seen;
        auto watch = store().statesChanged.connect([&] { seen.push_back(stateOf(item)); });
        // Later rows load the estimate an earlier row saved under the same key, yet the run still
        // happens: start does not skip a known item as a batch does.
        store().start(item, profile, c.mode, true);
        settle();
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::optional(c.expected)), seen.end());
    }
}

// Starts an item again while its first run has a step waiting. The old run must end without
// clearing or changing the state that now belongs to the new one.
TEST_F(EstimateRuns, AReplacedRunNeverTouchesItsSuccessor) {
    MediaItem item = videoFile("/v/a.mov");
    std::vector<std::string> seen;
    auto watch = store().statesChanged.connect([&] { seen.push_back(describe(stateOf(item))); });

    store().start(item, profile, EstimateMode::quick, false);
    main.pump();    // the first run asks for the original
    workers.pump(); // and gets it; its next step waits on the main queue
    store().start(item, profile, EstimateMode::accurate, false);
    main.pump(); // the first run ends; the second begins

    // The "idle" and the second Preparing both come from the second start, which clears the old
    // run's state before setting its own. The first run's leftover step adds nothing when it is
    // pumped.
    const std::vector<std::string> expected = {
        "running Preparing @0.000000", "running Locating the original @0.000000", "idle",
        "running Preparing @0.000000", "running Locating the original @0.000000"};
    EXPECT_EQ(seen, expected);
    // The text does not show the mode, so this is what proves that the state belongs to the second
    // run.
    EXPECT_EQ(stateOf(item)->mode, EstimateMode::accurate);

    store().cancel(item); // still reaches the second run
    settle();
    EXPECT_TRUE(requests.empty()) << "the cancelled run encoded nothing";
    EXPECT_FALSE(stateOf(item));
    EXPECT_FALSE(stored(item));
}

// Cancels a batch while its loop still has steps queued, then starts another. The old loop must
// end there and not go on to take items from the new queue.
TEST_F(EstimateRuns, ACancelledBatchLoopLeavesTheNextBatchAlone) {
    const MediaItem a = videoFile("/v/a.mov"), b = videoFile("/v/b.mov");
    const MediaItem c = videoFile("/v/c.mov"), d = videoFile("/v/d.mov");
    store().startBatch({a, b}, sameProfile(), EstimateMode::quick);
    // A batch works on one item at a time: a is under way while b keeps waiting.
    main.pump(); // the loop takes a
    EXPECT_EQ(describe(stateOf(a)), "running Locating the original @0.000000");
    EXPECT_EQ(describe(stateOf(b)), "running Waiting @0.000000");

    // The two items are treated differently: b has no run yet, so its state goes now, while a
    // keeps its state until its next step sees the stop.
    store().cancelBatch();
    EXPECT_FALSE(stateOf(b)) << "waiting items are idle at once";
    EXPECT_TRUE(stateOf(a)) << "the item under way is idle once its run notices";
    EXPECT_FALSE(store().isBatchRunning());

    store().startBatch({c, d}, sameProfile(), EstimateMode::quick);
    settle();

    EXPECT_FALSE(stateOf(a));
    EXPECT_FALSE(stored(a));
    EXPECT_FALSE(stored(b));
    EXPECT_TRUE(stored(c));
    EXPECT_TRUE(stored(d)) << "the old loop did not take d";
    EXPECT_FALSE(stateOf(d));
    EXPECT_FALSE(store().isBatchRunning());
    // One lookup each for a, c and d, in that order: b was never taken, and the two loops did not
    // take the same item twice.
    EXPECT_EQ(located, (std::vector<std::string>{a.id(), c.id(), d.id()}));
}

// Queues an item again while its stopped run is still winding down. The end of that run must not
// wipe the state set by the new batch.
TEST_F(EstimateRuns, AStoppedBatchRunDoesNotClearTheItemQueuedAgain) {
    const MediaItem a = videoFile("/v/a.mov");
    store().startBatch({a}, sameProfile(), EstimateMode::quick);
    main.pump();
    workers.pump(); // the original arrives; the run's next step waits on the main queue
    store().cancelBatch();
    // Recording begins after the cancel, so the list holds only what happens from the second batch
    // on.
    std::vector<std::string> seen;
    auto watch = store().statesChanged.connect([&] { seen.push_back(describe(stateOf(a))); });
    store().startBatch({a}, sameProfile(), EstimateMode::accurate);
    main.pump(); // the stopped run ends; the new loop takes a

    // There is no "idle" in between: Waiting replaces the stopped run's state directly, and that
    // run's end is silent. A batch item goes from Waiting to Locating without showing Preparing.
    const std::vector<std::string> expected = {"running Waiting @0.000000", "running Locating the original @0.000000"};
    EXPECT_EQ(seen, expected);
    settle();
    EXPECT_TRUE(stored(a));
    // A single accurate request shows that the stopped quick run never got as far as the
    // estimator.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mode, EstimateMode::accurate);
}

TEST_F(EstimateRuns, ReportsThatComeAfterTheirRunChangeNothing) {
    MediaItem item = videoFile("/v/a.mov");
    // Cancelled while encoding: neither late report shows.
    store().start(item, profile, EstimateMode::quick, true);
    // Two rounds of main and worker steps: the first finds the original, the second makes the
    // estimate.
    main.pump();
    workers.pump();
    main.pump();
    workers.pump(); // the estimate is made; its result waits on the main queue
    store().cancel(item);
    // These are the callbacks the fakes kept, called by hand to stand for reports already on their
    // way when the run was cancelled.
    lastSampleProgress(0.5);
    lastDownloadProgress(0.5);
    settle();
    EXPECT_FALSE(stateOf(item));
    EXPECT_FALSE(stored(item)) << "an estimate that comes after its cancel is dropped";

    // Ended needing a download: a straggling download report leaves that state.
    locate = [](const MediaItem&, bool, const Progress&) { return std::optional<fs::path>(); };
    store().start(item, profile, EstimateMode::quick, false);
    settle();
    // By now this callback belongs to the second run, which has ended by itself rather than been
    // cancelled.
    lastDownloadProgress(0.4);
    settle();
    EXPECT_EQ(describe(stateOf(item)), "needsDownload");
}

// needsDownload is the outcome of a run, not a run, so cancel has nothing to stop and keeps it for
// the person to see; the next start replaces it.
TEST_F(EstimateRuns, CancelLeavesFailuresAndStartReplacesThem) {
    MediaItem item = videoFile("/v/a.mov");
    locate = [](const MediaItem&, bool, const Progress&) { return std::optional<fs::path>(); };
    store().start(item, profile, EstimateMode::quick, false);
    settle();
    store().cancel(item);
    EXPECT_EQ(describe(stateOf(item)), "needsDownload");
    store().start(item, profile, EstimateMode::quick, true);
    EXPECT_EQ(describe(stateOf(item)), "running Preparing @0.000000");
}

// A batch queues an item unless a stored estimate is at least as good as the one asked for. An
// accurate estimate satisfies both modes, a quick one only a quick batch.
TEST_F(EstimateRuns, BatchesSkipWhatIsAlreadyKnown) {
    struct Case {
        const char* name;
        std::optional<EstimateMode> stored;
        EstimateMode batch;
        bool queued;
    };
    const Case cases[] = {
        {"nothing stored, quick", std::nullopt, EstimateMode::quick, true},
        {"quick stored, quick batch", EstimateMode::quick, EstimateMode::quick, false},
        {"quick stored, accurate batch", EstimateMode::quick, EstimateMode::accurate, true},
        {"accurate stored, quick batch", EstimateMode::accurate, EstimateMode::quick, false},
        {"accurate stored, accurate batch", EstimateMode::accurate, EstimateMode::accurate, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_.reset();
        // A new store alone is not enough: it would load the previous row's estimate for the same
        // key and spoil the "nothing stored" and mode checks.
        fs::remove(dir / "estimates.json");
        MediaItem item = videoFile("/v/a.mov");
        if (c.stored) {
            estimate = [&](const EstimateStore::EstimateRequest&, const Progress&) {
                auto e = test::estimateAt(1);
                // estimateAt leaves the mode at its default, and the stored mode is what the batch
                // compares.
                e.mode = *c.stored;
                return e;
            };
            store().start(item, profile, *c.stored, false);
            settle();
        }
        // Drops the request made by the set-up run, so the count below belongs to the batch alone.
        requests.clear();
        store().startBatch({item}, sameProfile(), c.batch);
        EXPECT_EQ(stateOf(item).has_value(), c.queued);
        // True even when nothing was queued, because the loop finds the batch empty only once it
        // is pumped.
        EXPECT_TRUE(store().isBatchRunning());
        settle();
        EXPECT_EQ(requests.size(), c.queued ? 1u : 0u);
        EXPECT_FALSE(store().isBatchRunning()) << "the loop ends once the batch is empty";
    }
}

// Cancelling one waiting item takes just that item out of the queue; the batch itself goes on.
TEST_F(EstimateRuns, CancellingAWaitingItemKeepsTheOthersInOrder) {
    const MediaItem a = videoFile("/v/a.mov"), b = videoFile("/v/b.mov"), c = videoFile("/v/c.mov");
    store().startBatch({a, b, c}, sameProfile(), EstimateMode::quick);
    store().cancel(b);
    EXPECT_FALSE(stateOf(b));
    settle();
    EXPECT_EQ(located, (std::vector<std::string>{a.id(), c.id()}));
}

// A missing tool fails each item separately instead of ending the loop at the first, so no item is
// left in Waiting.
TEST_F(EstimateRuns, WithoutToolsEveryBatchItemFailsAndTheBatchEnds) {
    toolsFound = false;
    const MediaItem a = videoFile("/v/a.mov"), b = videoFile("/v/b.mov");
    store().startBatch({a, b}, sameProfile(), EstimateMode::quick);
    settle();
    EXPECT_EQ(describe(stateOf(a)), "failed ffmpeg was not found");
    EXPECT_EQ(describe(stateOf(b)), "failed ffmpeg was not found");
    EXPECT_FALSE(store().isBatchRunning());
}

// For the item a batch is working on, cancel only clears the shown state; the run goes on, shows
// its next stage and stores its result. Stopping that run takes cancelBatch.
TEST_F(EstimateRuns, CancelDoesNotStopTheBatchsCurrentRun) {
    const MediaItem a = videoFile("/v/a.mov");
    store().startBatch({a}, sameProfile(), EstimateMode::quick);
    main.pump();
    store().cancel(a);
    EXPECT_FALSE(stateOf(a));
    workers.pump();
    main.pump(); // located: its next stage shows again
    EXPECT_EQ(describe(stateOf(a)), "running Encoding samples @0.000000");
    settle();
    EXPECT_TRUE(stored(a));
    EXPECT_FALSE(stateOf(a));
}

// Clearing removes stored estimates but does not stop runs, so the one under way adds its result
// to the emptied store.
TEST_F(EstimateRuns, ClearAllKeepsARunningEstimateWhichIsThenTheOnlyOne) {
    const MediaItem old = videoFile("/v/old.mov"), item = videoFile("/v/a.mov");
    store().start(old, profile, EstimateMode::quick, false);
    settle();
    store().start(item, profile, EstimateMode::quick, false);
    main.pump();
    store().clearAll();
    // Read before anything more is pumped, so the empty file is written by clearAll itself.
    EXPECT_EQ(test::readFile(dir / "estimates.json"), R"({"version":1,"estimates":{}})");
    EXPECT_TRUE(stateOf(item));
    settle();
    EXPECT_EQ(store().estimates().size(), 1u);
    EXPECT_TRUE(stored(item));
}

// Checks the limit from both sides: 2000 loaded plus one new makes 2001, so the oldest is dropped;
// 1999 plus one makes exactly 2000, and all stay.
TEST_F(EstimateRuns, ASaveKeepsTheNewestTwoThousand) {
    struct Case {
        const char* name;
        std::size_t loaded;
        bool oldestKept;
    };
    const Case cases[] = {{"2001 after the run", 2000, false}, {"exactly 2000", 1999, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_.reset();
        EstimateStore::Contents contents;
        // Entry i is dated 1000 + i seconds, which makes entry 0 the oldest and the first to go.
        for (std::size_t i = 0; i < c.loaded; ++i)
            contents.estimates["file:/old/" + std::to_string(i) + "#k"] = test::estimateAt(1000 + double(i));
        test::writeFile(dir / "estimates.json", dumpJson(Json(contents)));
        // Dated far later than the loaded entries, so the new estimate is never the one dropped.
        estimate = [](const EstimateStore::EstimateRequest&, const Progress&) { return test::estimateAt(1e9); };

        store().start(videoFile("/v/a.mov"), profile, EstimateMode::quick, false);
        settle();

        EXPECT_EQ(store().estimates().size(), 2000u);
        EXPECT_EQ(store().estimates().count("file:/old/0#k"), c.oldestKept ? 1u : 0u);
        // Entry 1 is the next oldest; its presence shows that no more than one was dropped.
        EXPECT_TRUE(store().estimates().count("file:/old/1#k"));
        EXPECT_TRUE(stored(videoFile("/v/a.mov")));
        // A second store on the same file shows that the limit was applied to what was saved, not
        // only to what is in memory.
        EstimateStore reloaded(dir / "estimates.json", main);
        EXPECT_EQ(reloaded.estimates(), store().estimates());
    }
}

} // namespace
} // namespace shrinkwell
