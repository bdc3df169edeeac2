#pragma once
// What a deletion would move to the library's Recently Deleted, and the words of the confirmation
// shown before anything moves: the library asks nothing itself.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "model/media/MediaItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace shrinkwell {

struct DeletionSummary {
    enum class Kind {
        originals,    // the originals of finished jobs, whose checked copies stay
        libraryItems, // items chosen in the browser
    };
    Kind kind = Kind::libraryItems;
    int photos = 0; // Live Photos count as photos
    int videos = 0;
    std::int64_t bytes = 0; // what every file of the moved items takes now; 0 when unknown
    // Originals only: files that no checked copy carries and Originals does not keep (a RAW pair's
    // second file when originals were not kept), by name. They are gone for good once they leave
    // Recently Deleted, so the confirmation names them.
    std::vector<std::string> lostFiles;

    // The originals of these jobs, or these items.
    static DeletionSummary ofJobs(JobsView jobs);
    static DeletionSummary ofItems(const std::vector<MediaItem>& items);

    int count() const { return photos + videos; }
    // "Move 3 Originals to Recently Deleted?", "Delete 2 Videos from the Library?"
    std::string title() const;
    // What goes, how much space it takes, and that Recently Deleted keeps it for 30 days.
    std::string message() const;
    // What is said once they went: "Moved 4 originals · 80.2 MB", "Moved 2 videos".
    std::string movedText() const;
    // The destructive button; Cancel is the default beside it.
    std::string confirmTitle() const { return "Move to Recently Deleted"; }

    bool operator==(const DeletionSummary&) const = default;
};

} // namespace shrinkwell
