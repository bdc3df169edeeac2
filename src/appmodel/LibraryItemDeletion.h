#pragma once
// Deleting items chosen in the browser straight from the library: which of them may go, the title of
// the command, and the deletion itself, after which the queue forgets their pending jobs and marks
// their finished ones as having lost their original.
#include "appmodel/DeletionSummary.h"
#include "model/media/MediaItem.h"
#include "queue/EncodeQueue.h"
#include "runtime/Dates.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/TaskPool.h"

#include <functional>
#include <string>
#include <vector>

namespace shrinkwell {

class LibraryItemDeletion {
public:
    // How a deletion from the library ended.
    struct Result {
        enum class Kind {
            deleted,        // the items went to Recently Deleted and the queue was updated
            nothingDeleted, // nothing to delete, or the user declined in the library's confirmation
            failed,         // the library refused; the message says why
        };
        Kind kind = Kind::nothingDeleted;
        std::string message;

        static Result deleted() { return {Kind::deleted, {}}; }
        static Result nothingDeleted() { return {Kind::nothingDeleted, {}}; }
        static Result failed(std::string message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const Result&) const = default;
    };
    // Called on the main thread.
    using Done = std::function<void(const Result&)>;
    // Moves library assets to Recently Deleted; throws PhotoLibraryError. Blocks, off the main thread.
    using DeleteAssets = std::function<void(const std::vector<std::string>& identifiers)>;

    LibraryItemDeletion(MainQueue& main, QueueManager& queue, DeleteAssets deleteAssets, std::function<TimePoint()> now,
                        std::function<void()> libraryChanged);
    ~LibraryItemDeletion();

    // The items, in order, that are library assets and not the source of a running job.
    std::vector<MediaItem> deletable(const std::vector<MediaItem>& items) const;
    // What the confirmation shown before `remove` says: the items it would move.
    DeletionSummary summary(const std::vector<MediaItem>& items) const { return DeletionSummary::ofItems(deletable(items)); }
    void remove(const std::vector<MediaItem>& items, Done done);

    // "Delete Photo", "Delete 3 Videos", "Delete 3 Items"…: Live Photos count as photos, and an
    // empty selection as no photos.
    static std::string title(const std::vector<MediaItem>& items);

private:
    void finish(const std::vector<MediaSource>& deleted);

    QueueManager& queue_;
    DeleteAssets deleteAssets_;
    std::function<TimePoint()> now_;
    std::function<void()> libraryChanged_;
    MainQueueAnchor<LibraryItemDeletion> anchor_;
    // Off the main thread: the library's confirmation may wait for the user. Declared last, so it is
    // joined while everything it uses is still there.
    TaskPool worker_{1, "Shrinkwell.del"};
};

} // namespace shrinkwell
