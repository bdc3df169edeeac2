/*
 * Moves originals out of the library in stages that pass between the main thread and one worker.
 * On the main thread a request waits for the stored jobs, picks those that may lose their original
 * and settles which journal to check against; the worker then runs the checks and the delete
 * callback. Success returns to the main thread, where the queue is marked first and the journal
 * lines, the callback, the signal and `done` follow in that order. The automatic move after a run
 * first narrows its jobs to those whose copy still exists, then takes the same road.
 */
#include "appmodel/OriginalsDeletion.h"

#include "jobs/JobJournal.h"
#include "library/PhotoLibraryError.h"
#include "library/PhotoLibraryService.h"
#include "library/browse/PhotoCandidates.h"
#include "model/media/VideoOriginalFiles.h"
#include "model/photos/PhotoOriginalFiles.h"
#include "queue/RecordedResult.h"
#include "video/transcode/VideoKindRules.h"

#include <algorithm>

namespace shrinkwell {

namespace {

// Looks the asset up afresh, so the checks judge the library as it is now and not the job's
// snapshot. A source outside the photo library and an asset that is not found both give none,
// which the callers turn into a refusal.
std::optional<photos::Asset> currentOriginal(const EncodeJob& job) {
    if (!job.source.isPhotos()) return std::nullopt;
    auto found = PhotoLibraryService::assets({job.source.value});
    auto asset = found.find(job.source.value);
    if (asset == found.end()) return std::nullopt;
    return asset->second;
}

std::vector<int> typesOf(const std::vector<photos::AssetResource>& resources) {
    std::vector<int> types;
    for (const auto& resource : resources) types.push_back(resource.type);
    return types;
}

// How many distinct files the job recorded in its archive.
int archivedFiles(const EncodeJob& job) {
    // Without a list, a single recorded path counts as one file. In a list repeats count once:
    // paths a, a, b give 2.
    if (!job.result.originalPaths) return job.result.originalPath ? 1 : 0;
    const auto& paths = *job.result.originalPaths;
    return static_cast<int>(std::set<std::string>(paths.begin(), paths.end()).size());
}

// An original edited after the job read it would lose that edit with it.
bool changedSinceJob(const EncodeJob& job, const std::optional<TimePoint>& modified) {
    // The start is preferred because an edit made during the run may be missing from the copy:
    // with a start at 10:00 and a finish at 10:05, an edit at 10:02 counts as a change. The finish
    // time stands in only when no start was recorded.
    auto reference = job.run.startedAt ? job.run.startedAt : job.run.finishedAt;
    return modified && reference && *modified > *reference;
}

std::optional<std::string> photoRefusal(const EncodeJob& job) {
    auto asset = currentOriginal(job);
    if (!asset) return OriginalsDeletion::unreadableOriginal;
    const auto resources = PhotoLibraryService::resources(*asset);
    auto candidate = PhotoLibraryService::photoCandidate(*asset, resources);
    if (!candidate) return OriginalsDeletion::unreadableOriginal;

    if (changedSinceJob(job, candidate->modificationDate)) return OriginalsDeletion::changedOriginal;

    // Every file the camera made must be in the archive: a Live Photo that is also a RAW pair is three.
    const bool paired = candidate->hasRAWPair || candidate->isLive();
    // The pair flags set a floor of two, whatever the resource types say: a pair whose types count
    // as 1 still needs 2, while a count of 3 raises the minimum to 3.
    const int minimum = std::max(paired ? 2 : 1, PhotoOriginalFiles::cameraFileCount(typesOf(resources)));
    // An edited photo needs the manifest even when a single archived file would be enough.
    const auto manifest = paired || candidate->isEdited ? Manifest::required : Manifest::optional;
    if (job.hasRequiredArchive(minimum, manifest)) return std::nullopt;
    // Every file the job archived is there, and still the camera made more: the job's road left them
    // out, so neither Originals nor the same road run again can make up for them.
    if (job.hasRequiredArchive(archivedFiles(job), manifest))
        return "Pressbloom keeps " + candidate->filename +
               " in the library because its copy does not carry all of its files and Originals does not hold the "
               "others. Nothing was moved; select the other originals without it to move them.";
    return "Pressbloom could not confirm the complete archive for " + candidate->filename +
           ". Check Originals and process the photo again.";
}

std::optional<std::string> videoRefusal(const EncodeJob& job) {
    auto asset = currentOriginal(job);
    if (!asset) return OriginalsDeletion::unreadableOriginal;
    if (changedSinceJob(job, asset->modificationDate)) return OriginalsDeletion::changedOriginal;
    const auto types = typesOf(PhotoLibraryService::resources(*asset));

    const auto mode = VideoKindTransfer::mode(asset->mediaSubtypes, std::set<int>(types.begin(), types.end()));
    // Only plain clips are checked for companion files; the other kinds go straight to the
    // single-file check below.
    if (mode.kind == VideoKindTransfer::Mode::Case::plain) {
        auto compressed = VideoOriginalFiles::compressedType(types);
        // Without a compressed type there are no companions to ask for. With one companion the
        // archive must hold 1 + 1 = 2 files, the compressed one included.
        auto companions = compressed ? VideoOriginalFiles::companionTypes(types, *compressed) : std::vector<int>{};
        // An edited clip keeps its camera original beside the edited version: both must be archived.
        if (!companions.empty() && !job.hasRequiredArchive(static_cast<int>(companions.size()) + 1, Manifest::required))
            return "Pressbloom could not confirm that Originals has both the edited version and the camera original of " +
                   job.snapshot.filename + ". Process the clip again to save both.";
    }
    // Whatever its kind, a clip goes only when its saved original is on disk.
    if (!job.hasRequiredArchive(1, Manifest::optional))
        return "Pressbloom could not confirm the complete archive for " + job.snapshot.filename +
               ". Check Originals and process the clip again.";
    return std::nullopt;
}

// Decides which of the two archive checks a job gets in `refusal`: a Live Photo is checked as a
// photo, and whatever is not a photo kind as a video.
bool isPhotoKind(const EncodeJob& job) {
    return job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto;
}

std::set<std::string> copiesOf(JobsView jobs) {
    std::set<std::string> copies;
    for (const auto& job : jobs)
        if (job.result.importedAssetIdentifier) copies.insert(*job.result.importedAssetIdentifier);
    return copies;
}

// A job that never recorded an imported copy counts as one whose copy is missing.
bool copyIn(const EncodeJob& job, const std::set<std::string>& existing) {
    return job.result.importedAssetIdentifier && existing.contains(*job.result.importedAssetIdentifier);
}

} // namespace

OriginalsDeletion::OriginalsDeletion(MainQueue& main, QueueManager& queue, DeleteAssets deleteAssets,
                                     std::function<TimePoint()> now, std::function<void()> libraryChanged)
    : queue_(queue), deleteAssets_(std::move(deleteAssets)), now_(std::move(now)),
      libraryChanged_(std::move(libraryChanged)), anchor_(main, *this) {}

OriginalsDeletion::~OriginalsDeletion() { anchor_.release(); }

DeletionSummary OriginalsDeletion::summary(const std::set<std::string>& ids) const {
    return DeletionSummary::ofJobs(selected(queue_.jobs(), ids));
}

// The jobs named and the queue's read-only state are those of the stored list: while it loads the
// request waits for it.
bool OriginalsDeletion::waitsForLoad(std::function<void(OriginalsDeletion&)> again) {
    // False lets the caller go on at once. True means it must return, because `again` repeats the
    // whole request and so selects from the loaded list.
    if (!queue_.isLoading()) return false;
    queue_.whenLoaded([weak = anchor_.weak(), again = std::move(again)] { weak.later(again); });
    return true;
}

void OriginalsDeletion::clearError() {
    error_.reset();
    errorChanged.emit();
}

std::optional<std::string> OriginalsDeletion::refusal(JobsView selected, const std::set<std::string>& withoutCopy,
                                                      const std::string& ownJournal) {
    const auto existing = PhotoLibraryService::existingAssets(copiesOf(selected));
    // Each kind of check covers the whole selection before the next begins, so a doubtful photo is
    // reported ahead of a doubtful video that stands earlier in the queue. `withoutCopy` waives
    // this first check alone; the archive and journal checks still apply to those jobs.
    for (const auto& job : selected)
        if (!copyIn(job, existing) && !withoutCopy.contains(job.id)) return copyMissing;
    for (const auto& job : selected)
        if (isPhotoKind(job))
            if (auto refused = photoRefusal(job)) return refused;
    for (const auto& job : selected)
        if (!isPhotoKind(job))
            if (auto refused = videoRefusal(job)) return refused;
    // The queue file only claims the copy and the archive: the program's own journal must have
    // recorded them for this very item, whatever the checks above found in the library and on disk.
    for (const auto& job : selected)
        if (auto refused = RecordedResult::refusal(job, ownJournal)) return refused;
    return std::nullopt;
}

std::vector<EncodeJob> OriginalsDeletion::finishedSince(JobsView jobs, TimePoint runStartedAt) {
    std::vector<EncodeJob> finished;
    // A job that does not say whether its original should go counts as a no. A finish exactly at
    // the start of the run is included.
    for (const auto& job : jobs)
        if (job.canDeleteOriginal() && job.options.deleteOriginalWhenDone.value_or(false) && job.run.finishedAt &&
            *job.run.finishedAt >= runStartedAt)
            finished.push_back(job);
    return finished;
}

std::vector<EncodeJob> OriginalsDeletion::selected(JobsView jobs, const std::set<std::string>& ids) {
    std::vector<EncodeJob> kept;
    // Unknown ids and jobs that may not lose their original drop out silently. `summary` and
    // `move` both choose through here, so the confirmation names what the move would take if the
    // queue stays the same.
    for (const auto& job : jobs)
        if (ids.contains(job.id) && job.canDeleteOriginal()) kept.push_back(job);
    return kept;
}

void OriginalsDeletion::move(const std::set<std::string>& ids, const std::set<std::string>& withoutCopy, Done done) {
    if (waitsForLoad([ids, withoutCopy, done](OriginalsDeletion& self) { self.move(ids, withoutCopy, done); })) return;
    auto selected = OriginalsDeletion::selected(queue_.jobs(), ids);
    if (selected.empty()) {
        anchor_.later([done](OriginalsDeletion&) { done(std::nullopt); });
        return;
    }
    // A queue this process may not change could not record the deletion: the user would be offered
    // the same originals again, already gone.
    if (queue_.isReadOnly()) {
        anchor_.later([done, reason = *queue_.readOnlyReason()](OriginalsDeletion&) { done(reason); });
        return;
    }
    // Settled before the handover: the worker gets this path and copies of the jobs, and does not
    // touch the queue.
    std::string own = ownJournal(selected);
    worker_.submit([this, weak = anchor_.weak(), own = std::move(own), selected = std::move(selected), withoutCopy,
                    done](std::stop_token) {
        if (auto refused = refusal(selected, withoutCopy, own)) {
            weak.later([done, refused](OriginalsDeletion&) { done(refused); });
            return;
        }
        std::vector<std::string> identifiers;
        for (const auto& job : selected) identifiers.push_back(job.source.value);
        std::optional<std::string> failure;
        try {
            deleteAssets_(identifiers);
        } catch (const PhotoLibraryError& error) {
            // The user's own "no" in the library's confirmation is an answer, not a failure.
            if (error.kind() == PhotoLibraryError::Kind::userCancelled) {
                weak.later([done](OriginalsDeletion&) { done(std::nullopt); });
                return;
            }
            failure = error.what();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure) {
            weak.later([done, failure](OriginalsDeletion&) { done(failure); });
            return;
        }
        weak.later([selected, withoutCopy, done](OriginalsDeletion& self) { self.finish(selected, withoutCopy, done); });
    });
}

std::string OriginalsDeletion::ownJournal(JobsView selected) const {
    if (queue_.currentFolders) return queue_.currentFolders().journal;
    // `front` needs at least one job, hence the test, although `move` has already returned when
    // nothing is selected.
    return selected.empty() ? std::string() : selected.front().options.journalPath;
}

void OriginalsDeletion::finish(std::vector<EncodeJob> went, const std::set<std::string>& withoutCopy, const Done& done) {
    // One reading of the clock serves the queue and every journal line, so their times agree.
    const TimePoint at = now_();
    std::set<std::string> ids;
    for (const auto& job : went) ids.insert(job.id);
    queue_.markOriginalsDeleted(ids, at);
    for (const auto& job : went) {
        Journal::Record line;
        // Seconds since the clock's epoch, with the fraction kept: 1500 ms becomes 1.5.
        line.timestamp = std::chrono::duration<double>(at.time_since_epoch()).count();
        line.status = Journal::originalDeleted;
        line.assetIdentifier = JobJournal::itemKey(job);
        line.filename = job.snapshot.filename;
        line.message = withoutCopy.contains(job.id)
                           ? "moved to Recently Deleted; the imported copy was no longer in the library"
                           : "moved to Recently Deleted";
        line.importedAssetIdentifier = job.result.importedAssetIdentifier;
        JobJournal::of(job).append(line);
    }
    // Comes after the queue and the journal are written, so whoever reacts to the callback or to
    // `moved` finds the deletion already recorded.
    if (libraryChanged_) libraryChanged_();
    moved.emit(DeletionSummary::ofJobs(went));
    done(std::nullopt);
}

void OriginalsDeletion::moveFinished(TimePoint runStartedAt) {
    if (waitsForLoad([runStartedAt](OriginalsDeletion& self) { self.moveFinished(runStartedAt); })) return;
    auto finished = finishedSince(queue_.jobs(), runStartedAt);
    if (finished.empty()) return;
    // Capturing `this` relies on `move` calling `done` only from work that runs through the
    // anchor. A success or the user's no publishes nothing and leaves an earlier error standing.
    Done done = [this](const std::optional<std::string>& refusal) {
        if (!refusal) return;
        error_ = refusal;
        errorChanged.emit();
    };
    worker_.submit([weak = anchor_.weak(), finished = std::move(finished), done](std::stop_token) {
        const auto existing = PhotoLibraryService::existingAssets(copiesOf(finished));
        std::set<std::string> kept;
        // Jobs without their copy are left out here, because a single one of them would make
        // `refusal` hold back all the others.
        for (const auto& job : finished)
            if (copyIn(job, existing)) kept.insert(job.id);
        if (kept.empty()) return;
        // `move` selects and checks again with nothing waived, so a copy that disappears after
        // this lookup ends in the `copyMissing` refusal.
        weak.later([kept, done](OriginalsDeletion& self) { self.move(kept, {}, done); });
    });
}

} // namespace shrinkwell
