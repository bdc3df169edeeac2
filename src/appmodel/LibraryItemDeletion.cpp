/*
 * Deletes library items on a single worker and brings the outcome back to the main thread. A
 * request is first filtered against the running jobs, then its identifiers go to the delete
 * callback on the worker. Success waits for the queue's stored jobs to load, updates the queue and
 * then reports; the other outcomes report without touching the queue.
 */
#include "appmodel/LibraryItemDeletion.h"

#include "library/PhotoLibraryError.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace shrinkwell {

LibraryItemDeletion::LibraryItemDeletion(MainQueue& main, QueueManager& queue, DeleteAssets deleteAssets,
                                         std::function<TimePoint()> now, std::function<void()> libraryChanged)
    : queue_(queue), deleteAssets_(std::move(deleteAssets)), now_(std::move(now)),
      libraryChanged_(std::move(libraryChanged)), anchor_(main, *this) {}

// The body runs before the members are destroyed, so the anchor is released while the worker may
// still be waiting for a deletion to end.
LibraryItemDeletion::~LibraryItemDeletion() { anchor_.release(); }

std::vector<MediaItem> LibraryItemDeletion::deletable(const std::vector<MediaItem>& items) const {
    // Only running jobs hold an item back. A pending job does not: `finish` takes it out of the
    // queue once its source has gone.
    std::unordered_set<MediaSource> encoding;
    for (const auto& job : queue_.jobs())
        if (job.run.status == JobStatus::running) encoding.insert(job.source);
    std::vector<MediaItem> kept;
    for (const auto& item : items)
        if (item.source.isPhotos() && !encoding.contains(item.source)) kept.push_back(item);
    return kept;
}

std::string LibraryItemDeletion::title(const std::vector<MediaItem>& items) {
    const auto videos = std::count_if(items.begin(), items.end(), [](const MediaItem& i) { return i.kind == MediaKind::video; });
    const auto count = static_cast<std::int64_t>(items.size());
    // An empty selection also has `videos == count`; without the first test it would read "Delete
    // 0 Videos" instead of "Delete 0 Photos".
    const bool onlyVideos = count > 0 && videos == count;
    if (videos > 0 && !onlyVideos) return "Delete " + std::to_string(count) + " Items";
    const char* noun = onlyVideos ? "Video" : "Photo";
    if (count == 1) return std::string("Delete ") + noun;
    return "Delete " + std::to_string(count) + " " + noun + "s";
}

void LibraryItemDeletion::remove(const std::vector<MediaItem>& items, Done done) {
    std::vector<MediaSource> sources;
    for (const auto& item : deletable(items)) sources.push_back(item.source);
    if (sources.empty()) {
        // Goes through the anchor like the other outcomes, instead of calling `done` from inside
        // `remove`.
        anchor_.later([done](LibraryItemDeletion&) { done(Result::nothingDeleted()); });
        return;
    }
    worker_.submit([this, weak = anchor_.weak(), sources, done](std::stop_token) {
        std::vector<std::string> identifiers;
        for (const auto& source : sources) identifiers.push_back(source.value);
        Result result = Result::deleted();
        try {
            deleteAssets_(identifiers);
        } catch (const PhotoLibraryError& error) {
            result = error.kind() == PhotoLibraryError::Kind::userCancelled ? Result::nothingDeleted() : Result::failed(error.what());
        } catch (const std::exception& error) {
            result = Result::failed(error.what());
        }
        weak.later([weak, sources, result, done](LibraryItemDeletion& self) {
            if (result.kind != Result::Kind::deleted) return done(result);
            // The stored jobs of the items are marked too, once they are in the list.
            self.queue_.whenLoaded([weak, sources, result, done] {
                // The load may end much later, so the owner is reached through the weak anchor
                // again and not through a captured `self`, which might be gone by then.
                weak.later([sources, result, done](LibraryItemDeletion& self) {
                    self.finish(sources);
                    done(result);
                });
            });
        });
    });
}

void LibraryItemDeletion::finish(const std::vector<MediaSource>& deleted) {
    const std::unordered_set<MediaSource> gone(deleted.begin(), deleted.end());
    // Ids are gathered first and the queue is changed after the loop, so the list is not altered
    // while it is being walked.
    std::set<std::string> pending;
    std::set<std::string> lostOriginal;
    for (const auto& job : queue_.jobs()) {
        if (!gone.contains(job.source)) continue;
        if (job.run.status == JobStatus::pending) pending.insert(job.id);
        // A job that already has a deletion time keeps it.
        if (job.run.status == JobStatus::completed && !job.result.originalDeletedAt) lostOriginal.insert(job.id);
    }
    if (!pending.empty()) queue_.remove(pending);
    if (!lostOriginal.empty()) queue_.markOriginalsDeleted(lostOriginal, now_());
    if (libraryChanged_) libraryChanged_();
}

} // namespace shrinkwell
