#pragma once
// What changed in the photo library since the model's stored change token, read off the main thread
// and handed to the model to merge: the new token, the changed and deleted identifiers, fresh records
// of the changed items the library still lists, and the photo counts per year.
#include "library/browse/PhotoLibraryAccess.h"
#include "model/media/VideoCandidate.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

struct LibraryDelta {
    std::optional<std::string> token; // read before the changes, so a change made meanwhile comes again
    PhotoLibraryAccess::Changes changes;
    PhotoLibraryAccess::Present present;
    std::optional<std::map<int, int>> yearTotals; // absent when nothing changed

    // Reads the library only (any thread). Absent when the changes since `since` cannot be read.
    static std::optional<LibraryDelta> compute(const PhotoLibraryAccess& library, const std::string& since,
                                               int minLongestSide);

    bool isEmpty() const { return changes.changed.empty() && changes.deleted.empty(); }
    // Deleted items, and changed ones the library no longer lists (trashed, or a video now too small).
    std::set<std::string> gone() const;
    // Drops gone videos, replaces changed ones in place (a fresh record, without a probe) and appends
    // new ones. True when the list changed.
    bool mergeVideos(std::vector<VideoCandidate>& candidates) const;
};

} // namespace shrinkwell
