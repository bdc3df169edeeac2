#pragma once
// The program's one memory of video size estimates, kept in estimates.json; the live state of
// every video whose estimate is under way or has failed; and the runs that make estimates, one item
// at a time or as a batch worked through one after another.
//
// Main thread only: every member is called on the main thread, and every change of the published
// values happens there. A run's slow steps (finding the original, probing, encoding samples) run on
// worker threads and hand their results back through the main queue. Each run and each batch loop
// acts only while it is current: a run that was cancelled or replaced, and a batch loop that was
// cancelled, never touch the state, the task or the batch of what came after them.
#include "model/jobs/CompressionEstimate.h"
#include "model/media/MediaItem.h"
#include "model/media/ProbeResult.h"
#include "model/media/VideoKind.h"
#include "model/settings/EncodingOptions.h"
#include "model/settings/Workspace.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"
#include "tools/Toolchain.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

class EstimateStore {
public:
    // What the views show for an item; an item without a state is idle.
    struct State {
        enum class Kind { running, failed, needsDownload };
        Kind kind = Kind::running;
        EstimateMode mode = EstimateMode::quick; // running only
        double fraction = 0;                     // running only, 0 to 1
        std::string message;                     // running: the stage; failed: the error

        static State running(EstimateMode mode, double fraction, std::string message) {
            return {Kind::running, mode, fraction, std::move(message)};
        }
        static State failed(std::string message) { return {Kind::failed, EstimateMode::quick, 0, std::move(message)}; }
        static State needsDownload() { return {Kind::needsDownload, EstimateMode::quick, 0, {}}; }

        bool isRunning() const { return kind == Kind::running; }
        bool operator==(const State& other) const;
    };

    using Estimates = std::unordered_map<std::string, CompressionEstimate>; // by estimate key
    using States = std::unordered_map<std::string, State>;                  // by item key

    // The document in estimates.json.
    struct Contents {
        int version = 1;
        Estimates estimates;
    };

    static constexpr int fileVersion = 1;
    static constexpr std::size_t maxEstimates = 2000;
    inline static const std::string toolsMissing = "ffmpeg was not found";

    // A fraction from 0 to 1, reported on a worker thread.
    using Progress = std::function<void(double)>;
    // What a sample-based estimate of one video is asked.
    struct EstimateRequest {
        Toolchain tools;
        Workspace workspace{{}}; // the output root when the run reached its samples (empty: the default)
        std::optional<VideoKind> keeps;
        std::filesystem::path source;
        ProbeResult info;
        std::int64_t originalBytes = 0;
        EncodingProfile profile;
        EstimateMode mode = EstimateMode::quick;
    };
    // What a run calls: `toolchain` and `workspace` on the main thread, the others on worker threads.
    struct Services {
        // Looks for the external tools afresh on every call; nothing when one is missing.
        std::function<std::optional<Toolchain>()> toolchain = discoverTools;
        // Where the item's original is on this computer (SourceFiles::file).
        std::function<std::optional<std::filesystem::path>(const MediaItem&, bool allowDownload, const Progress&)>
            locate = locateOriginal;
        std::function<ProbeResult(const std::filesystem::path&, const Toolchain&, std::stop_token)> probe = runMediaProbe;
        // The output root the settings name now, read on the main thread when a run reaches its
        // samples; the application model passes its settings' (Workspace::current).
        std::function<Workspace()> workspace = [] { return Workspace(Workspace::defaultRoot()); };
        std::function<CompressionEstimate(const EstimateRequest&, const Progress&, std::stop_token)> estimate =
            sampleEstimate;
        // Runs blocking work off the main thread; empty: the store's own worker threads.
        std::function<void(std::function<void()>)> background;
    };

    static std::optional<Toolchain> discoverTools();
    static std::optional<std::filesystem::path> locateOriginal(const MediaItem& item, bool allowDownload,
                                                               const Progress& onProgress);
    static ProbeResult runMediaProbe(const std::filesystem::path& file, const Toolchain& tools, std::stop_token stop);
    // CompressionEstimator's estimate from encoded samples.
    static CompressionEstimate sampleEstimate(const EstimateRequest& request, const Progress& onProgress,
                                              std::stop_token stop);

    // "<estimateIdentity>#<profile's estimate key>": a changed file or profile finds nothing.
    static std::string estimateKey(const MediaItem& item, const EncodingProfile& profile);

    // Loads `path`; a missing, unreadable or malformed file, or one of another version, gives an
    // empty store. Writes nothing.
    EstimateStore(std::filesystem::path path, MainQueue& main, Services services);
    // With the default services.
    EstimateStore(std::filesystem::path path, MainQueue& main);
    // Stops every run; their late results are dropped.
    ~EstimateStore();
    EstimateStore(const EstimateStore&) = delete;
    EstimateStore& operator=(const EstimateStore&) = delete;

    const Estimates& estimates() const { return estimates_; }
    const States& states() const { return states_; }
    const std::filesystem::path& path() const { return path_; }
    // Why the last save failed, as a sentence for the user; nothing after a good save.
    const std::optional<std::string>& saveError() const { return saveError_; }

    Signal<> estimatesChanged;
    Signal<> statesChanged;
    Signal<> saveErrorChanged;

    std::optional<CompressionEstimate> estimate(const MediaItem& item, const EncodingProfile& profile) const;
    // The same state whatever profile the item is shown with.
    std::optional<State> state(const MediaItem& item) const;

    // Forgets every estimate and saves; live states, runs and the batch go on.
    void clearAll();

    // Starts an estimate of one item in place of any the item has running ("Preparing" at once).
    // Without `allowDownload` an original only in remote storage ends the run in needsDownload.
    void start(const MediaItem& item, const EncodingProfile& profile, EstimateMode mode, bool allowDownload);
    // Stops the item's own run and takes it out of the batch; a failed or needsDownload state stays.
    // The batch's current run goes on.
    void cancel(const MediaItem& item);
    // Queues the items whose estimate under their profile is not stored yet (a quick batch also
    // skips quick estimates; an accurate one is always kept), and makes sure one loop works
    // through the batch, one run after another, never downloading.
    void startBatch(const std::vector<MediaItem>& items, const std::function<EncodingProfile(const MediaItem&)>& profiles,
                    EstimateMode mode);
    // Empties the batch and stops its current run.
    void cancelBatch();
    bool isBatchRunning() const { return batchLoop_ != nullptr; }

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;
    struct BatchEntry {
        MediaItem item;
        EncodingProfile profile;
        EstimateMode mode = EstimateMode::quick;
    };
    struct BatchLoop {
        RunPtr current;
    };
    using Step = std::function<void(EstimateStore&)>;

    RunPtr makeRun(const MediaItem& item, const EncodingProfile& profile, EstimateMode mode, bool allowDownload);
    void begin(const RunPtr& run);
    void located(const RunPtr& run, const std::optional<std::filesystem::path>& file);
    void encode(const RunPtr& run, const ProbeResult& info);
    void estimated(const RunPtr& run, CompressionEstimate estimate);
    void failed(const RunPtr& run, std::exception_ptr error);
    void endCancelled(const RunPtr& run);
    void finish(const RunPtr& run);
    // Whether the item's state shows this run; a run that is also not stopped is current.
    bool owns(const RunPtr& run) const;
    bool isCurrent(const RunPtr& run) const;
    void stage(const RunPtr& run, std::string message);
    void downloadProgress(const RunPtr& run, double fraction);
    void sampleProgress(const RunPtr& run, double fraction);
    // A state set from outside a run is never undone by a stopped run that is still ending.
    void releaseStoppedOwner(const std::string& itemKey);
    void continueBatch(const std::shared_ptr<BatchLoop>& loop);
    // Runs `work` off the main thread, then the step it returns (or `failed`) on the main thread.
    void offMain(const RunPtr& run, std::function<Step()> work);
    // A progress function for worker threads that hops each report to `apply` on the main thread.
    Progress hop(const RunPtr& run, void (EstimateStore::*apply)(const RunPtr&, double));

    // Keeps the newest `maxEstimates` by creation date, then writes the whole file atomically. A
    // failed write keeps everything in memory and is tried again at the next save.
    void save();
    void putEstimate(const std::string& key, CompressionEstimate estimate);
    void setState(const std::string& itemKey, State state);
    void removeState(const std::string& itemKey);
    void setSaveError(std::optional<std::string> error);

    std::filesystem::path path_;
    Services services_;
    Estimates estimates_;
    States states_;
    std::optional<std::string> saveError_;
    std::unordered_map<std::string, RunPtr> tasks_;  // single-item runs, by item key
    std::unordered_map<std::string, RunPtr> owners_; // the run whose stages an item's state shows
    std::deque<BatchEntry> batch_;
    std::shared_ptr<BatchLoop> batchLoop_;
    std::set<RunPtr> live_; // every run not yet finished
    MainQueueAnchor<EstimateStore> anchor_;
    std::unique_ptr<TaskPool> workers_; // last: destroyed first
};

// {"version": 1, "estimates": {key: estimate, ...}}, compact; both members required.
void to_json(Json& j, const EstimateStore::Contents& contents);
void from_json(const Json& j, EstimateStore::Contents& contents);

} // namespace shrinkwell
