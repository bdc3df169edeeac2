#include "appmodel/jobs/HeldSpace.h"

#include "model/media/Format.h"
#include "queue/CountedResults.h"

#include <algorithm>
#include <map>

namespace shrinkwell {

namespace {

// The library keeps what it moved to Recently Deleted this long before the space is freed.
constexpr auto recentlyDeletedKeeps = std::chrono::hours(24 * 30);

} // namespace

HeldSpace HeldSpace::of(const std::vector<EncodeJob>& jobs, TimePoint now) {
    // A source compressed again has one original: the earlier job, whose copy went into the library,
    // may be the one that moved it.
    std::map<std::string, TimePoint> movedAt;
    for (const auto& job : jobs)
        if (const auto& at = job.result.originalDeletedAt) {
            auto& latest = movedAt.try_emplace(job.source.itemKey(), *at).first->second;
            latest = std::max(latest, *at);
        }
    HeldSpace held;
    for (const EncodeJob* job : countedResults(jobs)) {
        const std::int64_t original = job->result.sourceSize.value_or(job->snapshot.sizeBytes);
        if (job->result.originalPath) held.inOriginals += original;
        const auto moved = movedAt.find(job->source.itemKey());
        if (moved == movedAt.end()) continue;
        const TimePoint until = moved->second + recentlyDeletedKeeps;
        if (until <= now) continue;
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
