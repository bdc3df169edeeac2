#include "appmodel/jobs/HeldSpace.h"

#include "model/media/Format.h"
#include "queue/CountedResults.h"

#include <algorithm>

namespace shrinkwell {

namespace {

// The library keeps what it moved to Recently Deleted this long before the space is freed.
constexpr auto recentlyDeletedKeeps = std::chrono::hours(24 * 30);

} // namespace

HeldSpace HeldSpace::of(const std::vector<EncodeJob>& jobs, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now) {
    return ofCounted(countedResults(jobs), recentlyDeletedSince, now);
}

HeldSpace HeldSpace::ofCounted(const std::vector<const EncodeJob*>& counted,
                               const std::map<std::string, TimePoint>& recentlyDeletedSince, TimePoint now) {
    HeldSpace held;
    for (const EncodeJob* job : counted) {
        const std::int64_t original = job->result.sourceSize.value_or(job->snapshot.sizeBytes);
        if (job->result.originalPath) held.inOriginals += original;
        // The library, not the job's record, says whether the original still waits there: a record
        // cannot tell that Recently Deleted was emptied, here or by another program.
        const std::string* identifier = job->source.identifier();
        const auto trashed = identifier ? recentlyDeletedSince.find(*identifier) : recentlyDeletedSince.end();
        if (trashed == recentlyDeletedSince.end()) continue;
        const TimePoint until = trashed->second + recentlyDeletedKeeps;
        if (until <= now) continue; // purged the next time the library opens
        held.inRecentlyDeleted += original;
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
