/*
 * Works through the videos lacking stream facts, with state on the main thread and file work on
 * the pool. Starting a run fixes its work list, then a worker looks up earlier failures and the
 * assets in one go. After that, each finished probe frees a slot for the next, and the last one
 * ends the run by saving the scan. Closures share ownership of their run, so a cancelled run can
 * wind down while a new one is under way.
 */
#include "appmodel/VideoProber.h"

#include "appmodel/AppModel.h"
#include "appmodel/ResolutionFilterRule.h"
#include "appmodel/ScanController.h"
#include "library/OriginalExport.h"
#include "library/PhotoLibraryService.h"
#include "runtime/Error.h"
#include "tools/MediaProbe.h"
#include "tools/ScanCache.h"

#include <exception>

namespace shrinkwell {

// One probing pass: its fixed work list and where it stands.
struct VideoProber::Run {
    // Shrinks once, when earlier failures are taken out before the first probe; after that the
    // positions stay fixed.
    std::vector<WorkItem> items;
    std::map<std::string, photos::Asset> assets;
    Toolchain tools;
    // Items before this position have been handed to the workers.
    std::size_t next = 0;
    int inFlight = 0;
    int sinceSave = 0;
    // Read and written on the main thread only; the workers look at the stop source instead.
    bool cancelled = false;
    std::stop_source stop;
};

VideoProber::Services VideoProber::Services::live() {
    return {
        .assets = PhotoLibraryService::assets,
        .localFile =
            [](const photos::Asset& asset) {
                return PhotoLibraryService::originalVideoFile(asset, photos::PhotoLibrary::Download::never);
            },
        .probe = [](const std::filesystem::path& file, const Toolchain& tools,
                    std::stop_token stop) { return MediaProbe{tools}.probe(file, stop); },
    };
}

VideoProber::VideoProber(AppModel& model, ScanController& scan, MainQueue& main, Services services)
    : model_(model), scan_(scan), services_(std::move(services)), anchor_(main, *this) {}

VideoProber::~VideoProber() {
    // The anchor goes first, so results still on their way no longer reach the prober; then the
    // running probe is asked to stop before the pool shuts down.
    anchor_.release();
    if (current_) current_->stop.request_stop();
    workers_.shutdown();
}

std::vector<VideoProber::WorkItem> VideoProber::workList(const std::vector<VideoCandidate>& candidates,
                                                         ResolutionFilter filter, std::int64_t minLongestSide) {
    std::vector<WorkItem> items;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        const auto& candidate = candidates[index];
        if (candidate.probe ||
            !passesResolutionFilter(candidate.pixelWidth, candidate.pixelHeight, filter, minLongestSide))
            continue;
        // The index is the position among all candidates, not in this list: if only candidates 0
        // and 2 need probing, the items carry 0 and 2.
        items.push_back({index, candidate.id, candidate.modificationDate});
    }
    return items;
}

void VideoProber::start() {
    if (current_ || !model_.toolchain()) return;
    const auto& library = model_.library();
    // An unset check counts as no access; calling an empty std::function would throw.
    if (!library.isAuthorized || !library.isAuthorized()) return;
    const auto& settings = model_.settings();
    auto items = workList(model_.videoList().candidates(), settings.resolutionFilter(), settings.minLongestSide());
    if (items.empty()) return;

    auto run = std::make_shared<Run>();
    run->items = std::move(items);
    run->tools = *model_.toolchain();
    done_ = 0;
    total_ = static_cast<int>(run->items.size());
    // Set before the signal, so observers already find the prober running.
    current_ = run;
    stateChanged.emit();

    // One request for the whole list, not one per video.
    std::vector<std::string> ids;
    std::vector<ScanCacheStore::ProbeQuery> queries;
    for (const auto& item : run->items) {
        ids.push_back(item.id);
        queries.push_back({item.id, item.modified});
    }
    auto weak = anchor_.weak();
    // The worker gets its own copy of the lookup function and a pointer to the cache store, so it
    // never touches the prober itself.
    workers_.submit([weak, run, ids = std::move(ids), queries = std::move(queries), assets = services_.assets,
                     store = &model_.cacheStore()](std::stop_token) {
        auto failed = std::make_shared<std::set<std::string>>(store->failedProbes(queries));
        auto found = std::make_shared<std::map<std::string, photos::Asset>>(assets(ids));
        weak.later([run, found, failed](VideoProber& prober) { prober.fetched(run, std::move(*found), *failed); });
    });
}

void VideoProber::cancel() {
    if (!current_) return;
    current_->cancelled = true;
    current_->stop.request_stop();
    // Letting go of the run at once allows a new start while the old probes finish; their closures
    // keep the old run alive.
    current_.reset();
    stateChanged.emit();
}

void VideoProber::fetched(const std::shared_ptr<Run>& run, std::map<std::string, photos::Asset> assets,
                          const std::set<std::string>& failedBefore) {
    run->assets = std::move(assets);
    // Cancelled during the lookup, the run has no probe in flight that could end it later, so it
    // ends here.
    if (run->cancelled) return end(run);
    if (!failedBefore.empty()) {
        std::erase_if(run->items, [&](const WorkItem& item) { return failedBefore.contains(item.id); });
        // With 10 videos of which 3 failed before, the total drops to 7, and progress can still
        // reach it.
        total_ = static_cast<int>(run->items.size());
        stateChanged.emit();
    }
    addNext(run);
    // When nothing was submitted, no finished probe will come to end the run.
    if (run->inFlight == 0) end(run);
}

void VideoProber::addNext(const std::shared_ptr<Run>& run) {
    // Of 20 items the first call submits 6; each later call usually finds one free slot and
    // submits one more.
    while (!run->cancelled && run->inFlight < maxInFlight && run->next < run->items.size()) {
        const WorkItem item = run->items[run->next++];
        ++run->inFlight;
        auto asset = run->assets.find(item.id);
        std::optional<photos::Asset> known;
        if (asset != run->assets.end()) known = asset->second;
        auto weak = anchor_.weak();
        workers_.submit([weak, run, item, known, services = services_](std::stop_token) {
            Outcome outcome;
            // Gone or only in the cloud: the video stays unprobed and is tried again later.
            std::optional<std::filesystem::path> file;
            try {
                if (known) file = services.localFile(*known);
            } catch (const std::exception&) {
            }
            if (file) {
                try {
                    // The token belongs to the run, not to the pool, so cancelling one run leaves
                    // the probes of the next alone.
                    outcome.probe = services.probe(*file, run->tools, run->stop.get_token());
                } catch (const CancelledError&) {
                } catch (const std::exception&) {
                    // Unreadable: remembered until the file changes, unless the probe was stopped.
                    outcome.failed = !run->stop.stop_requested();
                }
            }
            // Sent on each of the handled outcomes, also without a file, because only this report
            // lowers the in-flight count.
            weak.later([run, item, outcome](VideoProber& prober) { prober.finished(run, item, outcome); });
        });
    }
}

void VideoProber::finished(const std::shared_ptr<Run>& run, const WorkItem& item, const Outcome& outcome) {
    // Lowered before more work is added, so the freed slot can be filled, and also for a cancelled
    // run, which ends when it reaches zero.
    --run->inFlight;
    if (!run->cancelled) {
        if (outcome.probe) store(*run, item, *outcome.probe);
        if (outcome.failed)
            scan_.onCacheStore([id = item.id, modified = item.modified](ScanCacheStore& store) {
                store.recordFailure(id, modified);
            });
        // Counts videos that gave no result too, so the number reaches the total.
        ++done_;
        // Requested even when no facts were stored, so the number of finished probes shown by the
        // list keeps up.
        model_.videoList().scheduleRebuild();
        addNext(run);
    }
    if (run->inFlight == 0 && (run->cancelled || run->next == run->items.size())) end(run);
}

void VideoProber::store(Run& run, const WorkItem& item, const ProbeResult& probe) {
    // A video replaced meanwhile keeps its identifier but not its date: the old file's facts are not its own.
    const auto& candidates = model_.videoList().candidates();
    // The candidates may have been replaced since the run began, so the position counts only while
    // it holds the same video; otherwise the result goes to the cache alone.
    if (item.index < candidates.size() && candidates[item.index].id == item.id &&
        candidates[item.index].modificationDate == item.modified)
        model_.videoList().setCandidateProbe(item.index, probe);
    // The cache keys the result by the date probed, so it is given back only to that same file.
    scan_.onCacheStore([id = item.id, entry = ScanCache::ProbeEntry{item.modified, probe}](ScanCacheStore& store) {
        store.record(id, entry);
    });
    // The 50th result triggers a save and the count restarts; recorded failures do not pass
    // through here and are not counted.
    if (++run.sinceSave >= resultsPerSave) {
        scan_.onCacheStore([](ScanCacheStore& store) { store.save(); });
        run.sinceSave = 0;
    }
}

// The prober stays running until the scan save reports back, so a start before then does nothing.
// The report returns through the anchor to the main queue, where the run is compared with the
// current one.
void VideoProber::end(const std::shared_ptr<Run>& run) {
    auto weak = anchor_.weak();
    scan_.saveScan([weak, run] {
        weak.later([run](VideoProber& prober) {
            if (prober.current_ != run) return; // cancelled, or a later run is under way
            prober.current_.reset();
            prober.stateChanged.emit();
        });
    });
}

} // namespace shrinkwell
