#pragma once
// What a deletion would move to the library's Recently Deleted, and the words of the confirmation
// shown before anything moves: the library asks nothing itself.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "model/media/MediaItem.h"

#include <cstdint>
#include <set>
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
    // The lost files (as in `lostFiles`) of the library items named by local identifier whose copy
    // the jobs made, in queue order: what emptying Recently Deleted takes for good unnoticed.
    static std::vector<std::string> lostFilesOfItems(JobsView jobs, const std::set<std::string>& identifiers);

    int count() const { return photos + videos; }
    // "Move 3 Originals to Recently Deleted?", "Delete 2 Videos from the Library?"
    std::string title() const;
    // What goes, how much space it takes, and that Recently Deleted keeps it for 30 days.
    std::string message() const;
    // What is said once they went: "Moved 4 originals · 80.2 MB", "Moved 2 videos", followed by the
    // sentence that names the lost files.
    std::string movedText() const;
    // "No copy carries A.DNG and B.DNG, and Originals does not keep them: they are gone for good once
    // they leave Recently Deleted." Five names, then how many more; empty for no files.
    static std::string lostFilesSentence(const std::vector<std::string>& files);
    // The destructive button; Cancel is the default beside it.
    std::string confirmTitle() const { return "Move to Recently Deleted"; }

    bool operator==(const DeletionSummary&) const = default;
};

} // namespace shrinkwell
