#pragma once
// Where the space of the saved totals is still held on this computer: originals kept in Originals,
// copies kept in Compressed beside the ones the totals count, originals still in the library until the
// user lets them go, originals waiting in the library's Recently Deleted as the library says it holds
// them now, and local files' originals still in their folders. The saved figure counts it as saved; this says why the disk has not yet got it back.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "queue/CountedTotals.h"
#include "runtime/Dates.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct HeldSpace {
    std::int64_t inOriginals = 0;
    // Files in Compressed the totals do not count as the copy: a library item's copy once the library
    // holds a copy of it (a run compressed again is not imported again), and earlier runs' copies of
    // an original compressed again.
    std::int64_t inCompressed = 0;
    // Library originals not yet moved out: the library keeps them beside their copies.
    std::int64_t inLibrary = 0;
    std::int64_t inRecentlyDeleted = 0;
    // When the last of the originals in Recently Deleted leaves it and its space is free.
    std::optional<TimePoint> recentlyDeletedUntil;
    // Local files' originals: nothing replaces them, so they stay in their folders beside their copies.
    std::int64_t inLocalFolders = 0;
    // Those originals, to show in the file manager: the ones of the first few folders by name only, since each
    // folder opens a window of its own.
    std::vector<std::string> localOriginals;

    // Over the jobs the saved totals count (each source's latest result). `recentlyDeletedSince`: what
    // the library's Recently Deleted holds now, by local identifier, with when each went in; an
    // original emptied from it (or purged after 30 days) is no longer held.
    static HeldSpace of(JobsView jobs, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now);
    // The same from the totals the queue keeps; walks what Recently Deleted holds, never the list.
    static HeldSpace of(const CountedTotals& counted, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now);

    bool isEmpty() const {
        return inOriginals < 1 && inCompressed < 1 && inLibrary < 1 && inRecentlyDeleted < 1 && inLocalFolders < 1;
    }
    // "80.2 MB kept in Originals · 19.7 MB of copies kept in Compressed · 4 MB of originals still in the
    // library · 76.2 MB in Recently Deleted until 12 Jan 2027 · 19.1 MB of local originals still in their
    // folders"; "" when nothing is held.
    std::string text() const;
    // What happens to the copies already in Compressed when new ones stop staying there.
    std::string copiesAlreadyKeptText() const;

    bool operator==(const HeldSpace&) const = default;
};

} // namespace shrinkwell
