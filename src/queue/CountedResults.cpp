#include "queue/CountedResults.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace shrinkwell {

std::vector<const EncodeJob*> countedResults(JobsView jobs) {
    // The jobs are grouped by their sources' hashes in one sorted array rather than a map: a list of
    // thousands then allocates once, not once per job, and a screen can count it on every change.
    struct Entry {
        std::size_t hash;
        std::size_t index;
    };
    constexpr std::size_t taken = std::numeric_limits<std::size_t>::max();
    std::vector<Entry> entries;
    const std::hash<MediaSource> hasher;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].run.status == JobStatus::completed && jobs[i].result.outputSize)
            entries.push_back({hasher(jobs[i].source), i});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.hash < b.hash || (a.hash == b.hash && a.index < b.index);
    });
    std::vector<std::size_t> kept;
    for (auto group = entries.begin(); group != entries.end();) {
        const auto end = std::find_if(group, entries.end(), [&](const Entry& e) { return e.hash != group->hash; });
        // In list order within the group, so that a later job wins a tie; sources that share a hash
        // without being equal each keep their own.
        for (auto first = group; first != end; ++first) {
            if (first->index == taken) continue;
            std::size_t latest = first->index;
            for (auto other = first + 1; other != end; ++other) {
                if (other->index == taken || !(jobs[other->index].source == jobs[latest].source)) continue;
                if (!(jobs[other->index].run.finishedAt < jobs[latest].run.finishedAt)) latest = other->index;
                other->index = taken;
            }
            kept.push_back(latest);
        }
        group = end;
    }
    std::sort(kept.begin(), kept.end());
    std::vector<const EncodeJob*> counted;
    counted.reserve(kept.size());
    for (std::size_t i : kept) counted.push_back(&jobs[i]);
    return counted;
}

} // namespace shrinkwell
