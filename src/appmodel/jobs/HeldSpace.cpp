#include "appmodel/jobs/HeldSpace.h"

#include "model/media/Format.h"

#include <algorithm>

namespace shrinkwell {

namespace {

// The library keeps what it moved to Recently Deleted this long before the space is freed.
constexpr auto recentlyDeletedKeeps = std::chrono::hours(24 * 30);

} // namespace

HeldSpace HeldSpace::of(const std::vector<EncodeJob>& jobs, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now) {
    return of(CountedTotals::of(jobs), recentlyDeletedSince, now);
}

HeldSpace HeldSpace::of(const CountedTotals& counted, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now) {
    HeldSpace held;
    held.inOriginals = counted.inOriginals();
    // The library, not the job's record, says whether the original still waits there: a record
    // cannot tell that Recently Deleted was emptied, here or by another program.
    for (const auto& [identifier, since] : recentlyDeletedSince) {
        const TimePoint until = since + recentlyDeletedKeeps;
        if (until <= now) continue; // purged the next time the library opens
        const auto original = counted.originalBytes(identifier);
        if (!original) continue;
        held.inRecentlyDeleted += *original;
        held.recentlyDeletedUntil = std::max(held.recentlyDeletedUntil.value_or(until), until);
    }
    return held;
}

std::string HeldSpace::text() const {
    std::string text;
    if (inOriginals >= 1) text = Format::byteCount(inOriginals) + " kept in Originals";
    if (inRecentlyDeleted >= 1) {
        if (!text.empty()) text += " \u00b7 ";
        text += Format::byteCount(inRecentlyDeleted) + " in Recently Deleted until " + Format::date(recentlyDeletedUntil);
    }
    return text;
}

} // namespace shrinkwell
