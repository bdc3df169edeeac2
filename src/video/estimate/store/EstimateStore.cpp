/*
 * Keeps finished estimates in a JSON file and runs new ones, singly or as a batch. A run goes
 * through begin(), located(), encode() and then estimated(), failed() or endCancelled(), ending in
 * finish(). Slow work goes through offMain(), and its result returns as a Step posted to the main
 * queue, so the maps are changed there without locks. tasks_ finds a single run to cancel, owners_
 * says which run may write an item's state, and live_ holds runs until they finish.
 */
#include "video/estimate/store/EstimateStore.h"

#include "runtime/AtomicFile.h"
#include "runtime/Error.h"
#include "runtime/Json.h"
#include "runtime/Numbers.h"
#include "runtime/ReadOrAbsent.h"
#include "tools/MediaProbe.h"
#include "video/estimate/CompressionEstimator.h"
#include "video/estimate/EstimateError.h"
#include "video/estimate/store/SourceFiles.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace fs = std::filesystem;

namespace shrinkwell {

// Compares just the fields that matter for the kind, which lets setState() stay silent when
// nothing visible changed.
bool EstimateStore::State::operator==(const State& other) const {
    if (kind != other.kind) return false;
    switch (kind) {
    case Kind::running: return mode == other.mode && fraction == other.fraction && message == other.message;
    case Kind::failed: return message == other.message;
    case Kind::needsDownload: return true;
    }
    return false;
}

void to_json(Json& j, const EstimateStore::Contents& contents) {
    j = Json::object();
    j["version"] = contents.version;
    Json estimates = Json::object();
    for (const auto& [key, estimate] : contents.estimates) estimates[key] = estimate;
    j["estimates"] = std::move(estimates);
}

// Throws on a missing member or a wrong type; the constructor treats that as an empty store.
void from_json(const Json& j, EstimateStore::Contents& contents) {
    json::requireObject(j, "estimates file");
    contents.version = json::required<int>(j, "version");
    const Json estimates = json::required<Json>(j, "estimates");
    json::requireObject(estimates, "list of estimates");
    contents.estimates.clear();
    for (const auto& [key, value] : estimates.items()) contents.estimates[key] = value.get<CompressionEstimate>();
}

// One estimate is stored per item and profile. The mode is not part of the key, so a new estimate
// replaces the old one whichever mode made it.
std::string EstimateStore::estimateKey(const MediaItem& item, const EncodingProfile& profile) {
    return item.estimateIdentity() + "#" + profile.estimateKey();
}

namespace {

constexpr std::size_t workerThreads = 4;

// Serves the progress text; it does not decide how many samples are encoded.
int sampleCount(EstimateMode mode) { return mode == EstimateMode::accurate ? 10 : 3; }

} // namespace

// Shared by the main side and the workers. tools and source are filled in on the main side before
// the work that reads them is handed over, so those reads need no lock.
struct EstimateStore::Run {
    std::string key; // item key
    MediaItem item;
    EncodingProfile profile;
    EstimateMode mode = EstimateMode::quick;
    bool allowDownload = false;
    std::stop_source stop;
    Step onEnd; // the batch's next step
    std::optional<Toolchain> tools;
    fs::path source;

    bool stopped() const { return stop.stop_requested(); }
};

// A failed discovery becomes an absent value, the form in which begin() recognises missing tools.
std::optional<Toolchain> EstimateStore::discoverTools() {
    return readOrAbsent([] { return Toolchain::discover(); });
}

std::optional<fs::path> EstimateStore::locateOriginal(const MediaItem& item, bool allowDownload,
                                                      const Progress& onProgress) {
    return SourceFiles::file(item, allowDownload, onProgress);
}

ProbeResult EstimateStore::runMediaProbe(const fs::path& file, const Toolchain& tools, std::stop_token stop) {
    return MediaProbe{tools}.probe(file, std::move(stop));
}

CompressionEstimate EstimateStore::sampleEstimate(const EstimateRequest& request, const Progress& onProgress,
                                                  std::stop_token stop) {
    const CompressionEstimator estimator{.tools = request.tools, .workspace = request.workspace, .keeps = request.keeps};
    return estimator.estimate(request.source, request.info, request.originalBytes, request.profile, request.mode,
                              onProgress, std::move(stop));
}

EstimateStore::EstimateStore(fs::path path, MainQueue& main, Services services)
    : path_(std::move(path)), services_(std::move(services)), anchor_(main, *this) {
    // A pool is created just when the caller brings no background service. The lambda keeps a
    // plain pointer to it, which workers_ keeps valid during the store's life.
    if (!services_.background) {
        workers_ = std::make_unique<TaskPool>(workerThreads, "Shrinkwell.est");
        services_.background = [pool = workers_.get()](std::function<void()> work) {
            pool->submit([work = std::move(work)](std::stop_token) { work(); });
        };
    }
    auto document = loadJsonFile(path_);
    if (!document) return;
    // One bad member anywhere makes the whole file count as empty; the next save replaces it.
    auto contents = readOrAbsent([&] { return document->get<Contents>(); });
    // A file of another version is ignored like an unreadable one.
    if (contents && contents->version == fileVersion) estimates_ = std::move(contents->estimates);
}

std::optional<CompressionEstimate> EstimateStore::estimate(const MediaItem& item, const EncodingProfile& profile) const {
    auto found = estimates_.find(estimateKey(item, profile));
    if (found == estimates_.end()) return std::nullopt;
    return found->second;
}

std::optional<EstimateStore::State> EstimateStore::state(const MediaItem& item) const {
    auto found = states_.find(item.id());
    if (found == states_.end()) return std::nullopt;
    return found->second;
}

EstimateStore::EstimateStore(fs::path path, MainQueue& main) : EstimateStore(std::move(path), main, Services{}) {}

// The anchor is released before the workers are stopped, so a job that ends during shutdown()
// posts its step through an anchor already released. Stop requests go to live_ rather than tasks_,
// as that also covers batch runs and runs that were cancelled but have not ended.
EstimateStore::~EstimateStore() {
    anchor_.release();
    for (const auto& run : live_) {
        run->stop.request_stop();
        run->onEnd = nullptr; // it holds the batch loop, which holds the run
    }
    if (workers_) workers_->shutdown();
}

// Runs in progress are left alone and will still store their results.
void EstimateStore::clearAll() {
    estimates_.clear();
    estimatesChanged.emit();
    save();
}

// Trims the map to the newest maxEstimates entries, then writes it. A failed write leaves the
// estimates in memory and becomes a message; the next successful one clears it.
void EstimateStore::save() {
    if (estimates_.size() > maxEstimates) {
        std::vector<Estimates::value_type*> entries;
        entries.reserve(estimates_.size());
        for (auto& entry : estimates_) entries.push_back(&entry);
        // Partial sorting is enough: the newest entries come first in no particular order, and the
        // map orders them again. The pointers lead into estimates_, so it must not change until
        // the kept entries have been moved out.
        std::nth_element(entries.begin(), entries.begin() + maxEstimates - 1, entries.end(),
                         [](auto* a, auto* b) { return a->second.createdAt > b->second.createdAt; });
        Estimates kept;
        for (std::size_t i = 0; i < maxEstimates; ++i) kept.insert(std::move(*entries[i]));
        estimates_ = std::move(kept);
        estimatesChanged.emit();
    }
    try {
        fs::create_directories(path_.parent_path());
        Json document = Contents{fileVersion, estimates_};
        AtomicFile::write(path_, dumpJson(document));
        setSaveError(std::nullopt);
    } catch (const std::exception& e) {
        setSaveError("Could not save estimates: " + std::string(e.what()));
    }
}

// ---- runs ------------------------------------------------------------------------------------

void EstimateStore::start(const MediaItem& item, const EncodingProfile& profile, EstimateMode mode, bool allowDownload) {
    // Ends the item's earlier single run and takes it off the waiting batch. A batch run already
    // under way goes on, but loses the item's state when owners_ is overwritten below.
    cancel(item);
    const std::string key = item.id();
    setState(key, State::running(mode, 0, "Preparing"));
    auto run = makeRun(item, profile, mode, allowDownload);
    tasks_[key] = run;
    owners_[key] = run;
    // Posted rather than called, so start() returns with "Preparing" set before tools are looked
    // for. A cancel in between is noticed at the top of begin().
    anchor_.later([run](EstimateStore& store) { store.begin(run); });
}

void EstimateStore::cancel(const MediaItem& item) {
    const std::string key = item.id();
    if (auto task = tasks_.find(key); task != tasks_.end()) {
        // A copy of the pointer, because the map entry is erased while the run is still needed for
        // the owner check.
        const RunPtr run = task->second;
        run->stop.request_stop();
        tasks_.erase(task);
        // With ownership gone, the stopped run cannot touch the state of a later run when it
        // finally ends.
        if (auto owner = owners_.find(key); owner != owners_.end() && owner->second == run) owners_.erase(owner);
    }
    std::erase_if(batch_, [&](const BatchEntry& entry) { return entry.item.id() == key; });
    // A failure or a needed download is not a running state and stays visible.
    if (auto state = states_.find(key); state != states_.end() && state->second.isRunning()) removeState(key);
}

// Queues items whose stored estimate is not good enough. A stored accurate one satisfies both
// modes, a stored quick one satisfies a quick request, so asking for accurate over quick queues
// the item again.
void EstimateStore::startBatch(const std::vector<MediaItem>& items,
                               const std::function<EncodingProfile(const MediaItem&)>& profiles, EstimateMode mode) {
    for (const auto& item : items) {
        EncodingProfile profile = profiles(item);
        if (auto stored = estimates_.find(estimateKey(item, profile)); stored != estimates_.end())
            if (stored->second.mode == EstimateMode::accurate || mode == EstimateMode::quick) continue;
        const std::string key = item.id();
        batch_.push_back({item, std::move(profile), mode});
        // A stopped run may still own the item until it notices; on ending it would remove the
        // "Waiting" state set next.
        releaseStoppedOwner(key);
        setState(key, State::running(mode, 0, "Waiting"));
    }
    // A loop already running takes its entries from batch_ and will reach the ones just added.
    if (batchLoop_) return;
    batchLoop_ = std::make_shared<BatchLoop>();
    anchor_.later([loop = batchLoop_](EstimateStore& store) { store.continueBatch(loop); });
}

void EstimateStore::cancelBatch() {
    for (const auto& entry : batch_) removeState(entry.item.id());
    batch_.clear();
    if (!batchLoop_) return;
    // The current run keeps its item's state until it notices, then leaves the item idle.
    if (batchLoop_->current) batchLoop_->current->stop.request_stop();
    // Dropping the loop makes it stale: when its last run ends, continueBatch() sees a different
    // pointer and returns. The stop request comes first because it needs the loop's current run.
    batchLoop_.reset();
}

// Starts one entry; the end of its run calls back here for the next, so a batch handles its items
// one after another.
void EstimateStore::continueBatch(const std::shared_ptr<BatchLoop>& loop) {
    if (loop != batchLoop_) return; // cancelled: the batch and the loop after it are not its own
    if (batch_.empty()) {
        batchLoop_.reset();
        return;
    }
    BatchEntry entry = std::move(batch_.front());
    batch_.pop_front();
    // The false means that a batch does not permit a download; an original that is not at hand
    // then ends its run in located().
    auto run = makeRun(entry.item, entry.profile, entry.mode, false);
    // Set before begin(), which can finish at once when tools are missing and would otherwise
    // leave the batch without a next step.
    run->onEnd = [loop](EstimateStore& store) { store.continueBatch(loop); };
    owners_[run->key] = run;
    loop->current = run;
    begin(run);
}

EstimateStore::RunPtr EstimateStore::makeRun(const MediaItem& item, const EncodingProfile& profile, EstimateMode mode,
                                             bool allowDownload) {
    auto run = std::make_shared<Run>();
    run->key = item.id();
    run->item = item;
    run->profile = profile;
    run->mode = mode;
    run->allowDownload = allowDownload;
    // Kept here until finish(), so the destructor can reach the run even after tasks_ and owners_
    // have let go of it.
    live_.insert(run);
    return run;
}

void EstimateStore::begin(const RunPtr& run) {
    if (run->stopped()) return endCancelled(run);
    run->tools = services_.toolchain();
    if (!run->tools) {
        if (isCurrent(run)) setState(run->key, State::failed(toolsMissing));
        return finish(run);
    }
    stage(run, "Locating the original");
    // The service is copied into the job, so the worker does not touch the store. The same holds
    // for the probe and estimate jobs.
    offMain(run, [locate = services_.locate, run, progress = hop(run, &EstimateStore::downloadProgress)]() -> Step {
        auto file = locate(run->item, run->allowDownload, progress);
        return [run, file](EstimateStore& store) { store.located(run, file); };
    });
}

void EstimateStore::located(const RunPtr& run, const std::optional<fs::path>& file) {
    // Stops are checked again whenever work returns, since a cancel may have arrived while it ran.
    if (run->stopped()) return endCancelled(run);
    if (!file) {
        if (owns(run)) setState(run->key, State::needsDownload());
        return finish(run);
    }
    run->source = *file;
    // An item already probed with a known duration skips the probe job.
    if (run->item.probe && run->item.probe->duration) return encode(run, *run->item.probe);
    offMain(run, [probe = services_.probe, run]() -> Step {
        ProbeResult info = probe(run->source, *run->tools, run->stop.get_token());
        return [run, info](EstimateStore& store) {
            if (run->stopped()) return store.endCancelled(run);
            store.encode(run, info);
        };
    });
}

void EstimateStore::encode(const RunPtr& run, const ProbeResult& info) {
    stage(run, "Encoding samples");
    // Gathers copies of what the estimator needs, so the job does not depend on later changes in
    // the store. An item size below 1 counts as unknown and is replaced by the probed size.
    EstimateRequest request{.tools = *run->tools,
                            .workspace = services_.workspace(),
                            .keeps = run->item.videoKindToPreserve(),
                            .source = run->source,
                            .info = info,
                            .originalBytes = run->item.sizeBytes >= 1 ? run->item.sizeBytes : info.sizeBytes,
                            .profile = run->profile,
                            .mode = run->mode};
    offMain(run, [estimate = services_.estimate, run, request = std::move(request),
                  progress = hop(run, &EstimateStore::sampleProgress)]() -> Step {
        CompressionEstimate result = estimate(request, progress, run->stop.get_token());
        return [run, result](EstimateStore& store) { store.estimated(run, result); };
    });
}

void EstimateStore::estimated(const RunPtr& run, CompressionEstimate estimate) {
    if (run->stopped()) return endCancelled(run); // an estimate that came after its cancel is dropped
    // Stored before the state is removed, so a listener that sees the running state vanish already
    // finds the estimate. A run that lost its item to a newer one still stores its result but
    // leaves the state alone.
    putEstimate(estimateKey(run->item, run->profile), std::move(estimate));
    if (owns(run)) removeState(run->key);
    save();
    finish(run);
}

void EstimateStore::failed(const RunPtr& run, std::exception_ptr error) {
    std::string message = "The estimate stopped for a reason that could not be read. Try again.";
    try {
        // Rethrowing is how the stored exception's type is recovered. Cancellation leaves the item
        // idle, a standard exception gets a readable sentence or its own text, and anything else
        // keeps the general message above.
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return endCancelled(run);
    } catch (const std::exception& e) {
        const auto& item = run->item;
        const auto name = item.filename.empty() ? fs::path(item.source.value).filename().string() : item.filename;
        message = EstimateError::sentence(e, name, "estimate again").value_or(e.what());
    } catch (...) {
    }
    // A tool stopped by a cancel may report an ordinary error, which must not show as a failure.
    if (run->stopped()) return endCancelled(run);
    if (owns(run)) setState(run->key, State::failed(message));
    finish(run);
}

void EstimateStore::endCancelled(const RunPtr& run) {
    if (owns(run)) removeState(run->key);
    finish(run);
}

// Each ending passes through here. The comparisons protect the entries of a newer run for the same
// item. The argument must not refer to a pointer inside these containers, because it is read again
// after the erasures.
void EstimateStore::finish(const RunPtr& run) {
    if (auto task = tasks_.find(run->key); task != tasks_.end() && task->second == run) tasks_.erase(task);
    if (auto owner = owners_.find(run->key); owner != owners_.end() && owner->second == run) owners_.erase(owner);
    live_.erase(run);
    // The next batch entry starts from the main loop, so a long batch of quick failures never nests.
    if (auto next = std::exchange(run->onEnd, nullptr)) anchor_.later(std::move(next));
}

// True for a stopped run as well, so that it can still clear its own state; isCurrent() adds the
// stop check for runs that report progress.
bool EstimateStore::owns(const RunPtr& run) const {
    auto owner = owners_.find(run->key);
    return owner != owners_.end() && owner->second == run;
}

bool EstimateStore::isCurrent(const RunPtr& run) const { return owns(run) && !run->stopped(); }

void EstimateStore::stage(const RunPtr& run, std::string message) {
    if (isCurrent(run)) setState(run->key, State::running(run->mode, 0, std::move(message)));
}

void EstimateStore::downloadProgress(const RunPtr& run, double fraction) {
    // The percentage lives in the text while the state's fraction stays 0. Rounding toward zero
    // keeps a nearly finished download from reading as complete.
    stage(run, "Downloading from iCloud " + percentText(std::clamp(fraction, 0.0, 1.0), PercentRounding::towardZero));
}

void EstimateStore::sampleProgress(const RunPtr& run, double fraction) {
    auto state = states_.find(run->key);
    // Progress is posted and can arrive late; this keeps it from reviving a state that was removed
    // or has become a failure.
    if (!isCurrent(run) || state == states_.end() || !state->second.isRunning()) return;
    const int n = sampleCount(run->mode);
    // In accurate mode a fraction of 0.42 gives 4.2 and reads "Encoding samples 4 of 10". A value
    // that cannot be converted counts as 0.
    const std::int64_t k = roundedInt64(fraction * n).value_or(0);
    setState(run->key, State::running(run->mode, fraction,
                                      "Encoding samples " + std::to_string(k) + " of " + std::to_string(n)));
}

void EstimateStore::releaseStoppedOwner(const std::string& itemKey) {
    if (auto owner = owners_.find(itemKey); owner != owners_.end() && owner->second->stopped()) owners_.erase(owner);
}

// Runs work in the background and posts the step it returns. An exception is caught there and
// carried to failed() as a step, so it does not escape into the worker. The job holds a weak
// anchor instead of the store, which may be gone by then.
void EstimateStore::offMain(const RunPtr& run, std::function<Step()> work) {
    services_.background([weak = anchor_.weak(), run, work = std::move(work)] {
        Step then;
        try {
            then = work();
        } catch (...) {
            then = [run, error = std::current_exception()](EstimateStore& store) { store.failed(run, error); };
        }
        weak.later(std::move(then));
    });
}

// Wraps a member function as a progress callback that workers may call: the call posts a step, and
// the member runs when the main queue takes it.
EstimateStore::Progress EstimateStore::hop(const RunPtr& run, void (EstimateStore::*apply)(const RunPtr&, double)) {
    return [weak = anchor_.weak(), run, apply](double fraction) {
        weak.later([run, apply, fraction](EstimateStore& store) { (store.*apply)(run, fraction); });
    };
}

void EstimateStore::putEstimate(const std::string& key, CompressionEstimate estimate) {
    estimates_[key] = std::move(estimate);
    estimatesChanged.emit();
}

void EstimateStore::setState(const std::string& itemKey, State state) {
    // The state is passed by copy here because it is still needed below when the item already has
    // one.
    auto [at, added] = states_.try_emplace(itemKey, state);
    if (!added) {
        if (at->second == state) return;
        at->second = std::move(state);
    }
    statesChanged.emit();
}

void EstimateStore::removeState(const std::string& itemKey) {
    // Signals just when there was a state to remove, so repeated cancels cause no extra updates.
    if (states_.erase(itemKey)) statesChanged.emit();
}

void EstimateStore::setSaveError(std::optional<std::string> error) {
    // Repeated saves with the same outcome, failed or not, do not signal again.
    if (saveError_ == error) return;
    saveError_ = std::move(error);
    saveErrorChanged.emit();
}

} // namespace shrinkwell
