#include "queue/CountedResults.h"

#include <algorithm>
#include <unordered_map>

namespace shrinkwell {

std::vector<const EncodeJob*> countedResults(const std::vector<EncodeJob>& jobs) {
    std::unordered_map<MediaSource, std::size_t> latest;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto& job = jobs[i];
        if (job.run.status != JobStatus::completed || !job.result.outputSize) continue;
        auto [slot, added] = latest.try_emplace(job.source, i);
        if (!added && !(job.run.finishedAt < jobs[slot->second].run.finishedAt)) slot->second = i;
    }
    std::vector<std::size_t> kept;
    kept.reserve(latest.size());
    for (const auto& entry : latest) kept.push_back(entry.second);
    std::sort(kept.begin(), kept.end());
    std::vector<const EncodeJob*> counted;
    counted.reserve(kept.size());
    for (std::size_t i : kept) counted.push_back(&jobs[i]);
    return counted;
}

} // namespace shrinkwell
