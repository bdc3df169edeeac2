#pragma once
// Where the space of the saved totals is still held on this computer: originals kept in Originals
// and originals waiting in the library's Recently Deleted, as the library says it holds them now. The
// saved figure counts it as saved; this says why the disk has not yet got it back.
#include "model/jobs/EncodeJob.h"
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
    std::int64_t inRecentlyDeleted = 0;
    // When the last of the originals in Recently Deleted leaves it and its space is free.
    std::optional<TimePoint> recentlyDeletedUntil;

    // Over the jobs the saved totals count (each source's latest result). `recentlyDeletedSince`: what
    // the library's Recently Deleted holds now, by local identifier, with when each went in; an
    // original emptied from it (or purged after 30 days) is no longer held.
    static HeldSpace of(const std::vector<EncodeJob>& jobs, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now);
    // The same from the totals the queue keeps: it reads the library's Recently Deleted, not the list.
    static HeldSpace of(const CountedTotals& counted, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now);

    bool isEmpty() const { return inOriginals < 1 && inRecentlyDeleted < 1; }
    // "80.2 MB kept in Originals · 76.2 MB in Recently Deleted until 12 Jan 2027"; "" when nothing is held.
    std::string text() const;

    bool operator==(const HeldSpace&) const = default;
};

} // namespace shrinkwell
