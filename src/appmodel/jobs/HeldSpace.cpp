#include "appmodel/jobs/HeldSpace.h"

#include "model/media/Format.h"
#include "queue/CountedResults.h"

#include <algorithm>

namespace shrinkwell {

namespace {

// The library keeps what it moved to Recently Deleted this long before the space is freed.
constexpr auto recentlyDeletedKeeps = std::chrono::hours(24 * 30);

} // namespace

HeldSpace HeldSpace::of(const std::vector<EncodeJob>& jobs, TimePoint now) {
    HeldSpace held;
    for (const EncodeJob* job : countedResults(jobs)) {
        const std::int64_t original = job->result.sourceSize.value_or(job->snapshot.sizeBytes);
        if (job->result.originalPath) held.inOriginals += original;
        const auto& deletedAt = job->result.originalDeletedAt;
        if (!deletedAt || *deletedAt + recentlyDeletedKeeps <= now) continue;
        held.inRecentlyDeleted += original;
        held.recentlyDeletedUntil = std::max(held.recentlyDeletedUntil.value_or(*deletedAt + recentlyDeletedKeeps),
                                             *deletedAt + recentlyDeletedKeeps);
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
