#include "queue/CountedTotals.h"

#include "queue/CountedResults.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

namespace {

using Millis = std::chrono::milliseconds;

// Figures are summed in whole milliseconds, so that a total kept one job at a time equals the
// same total counted at once. A figure from the queue file is untrusted: one that is not a number
// or out of bounds counts as nothing, and a run counts 115 days at most, so no sum can overflow.
int64_t millisOf(Seconds seconds) {
    constexpr double most = 1e10;
    const double ms = seconds.count() * 1000;
    return std::isfinite(ms) && ms > 0 ? int64_t(std::llround(std::min(ms, most))) : 0;
}

bool isCandidate(const EncodeJob& job) { return job.run.status == JobStatus::completed && job.result.outputSize; }

} // namespace

CountedTotals::Share CountedTotals::shareOf(const EncodeJob& job) {
    Share share;
    share.id = job.id;
    share.original = job.result.sourceSize.value_or(job.snapshot.sizeBytes);
    share.compressed = job.result.outputSize.value_or(0);
    share.durationTicks = millisOf(job.snapshot.duration);
    share.elapsedTicks = millisOf(job.run.elapsed.value_or(Seconds{0}));
    if (job.run.finishedAt) {
        const int64_t end = std::chrono::floor<Millis>(*job.run.finishedAt).time_since_epoch().count();
        share.ran = BusyTime::Span{end - share.elapsedTicks, end};
    }
    share.photo = job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto;
    share.inOriginals = job.result.originalPath.has_value();
    return share;
}

void CountedTotals::add(const Share& share, int sign) {
    for (Sums* sums : {&all_, share.photo ? &photos_ : &videos_}) {
        sums->count += sign;
        sums->originalBytes += sign * share.original;
        sums->compressedBytes += sign * share.compressed;
        sums->durationTicks += sign * share.durationTicks;
        if (!share.ran) sums->unplacedTicks += sign * share.elapsedTicks;
        else if (sign > 0) sums->busy.add(*share.ran);
        else sums->busy.remove(*share.ran);
    }
    if (share.inOriginals) inOriginals_ += sign * share.original;
}

CountedTotals::Totals CountedTotals::totals(const Sums& sums) {
    const auto seconds = [](int64_t ticks) { return std::chrono::duration_cast<Seconds>(Millis(ticks)); };
    return {.count = sums.count,
            .originalBytes = sums.originalBytes,
            .compressedBytes = sums.compressedBytes,
            .processingTime = seconds(sums.busy.covered() + sums.unplacedTicks),
            .mediaDuration = seconds(sums.durationTicks)};
}

CountedTotals CountedTotals::of(const std::vector<EncodeJob>& jobs) {
    CountedTotals totals;
    for (const EncodeJob* job : countedResults(jobs)) {
        Share share = shareOf(*job);
        totals.add(share, +1);
        totals.sources_[job->source].counted = std::move(share);
    }
    return totals;
}

void CountedTotals::rebuild(const std::vector<EncodeJob>& jobs, const JobIndex& index) {
    *this = {};
    for (const auto& job : jobs)
        if (isCandidate(job)) sources_[job.source].candidates.push_back(job.id);
    for (auto& entry : sources_) repick(jobs, index, entry.second);
}

void CountedTotals::changed(const std::vector<EncodeJob>& jobs, const JobIndex& index, const EncodeJob& job) {
    const bool candidate = isCandidate(job);
    auto found = sources_.find(job.source);
    if (found == sources_.end()) {
        if (!candidate) return;
        found = sources_.emplace(job.source, Source{}).first;
    }
    Source& source = found->second;
    auto& ids = source.candidates;
    const auto listed = std::find(ids.begin(), ids.end(), job.id);
    if (listed == ids.end() && !candidate) return; // a progress tick, or a job that was never counted
    if (listed == ids.end()) ids.push_back(job.id);
    else if (!candidate) ids.erase(listed);
    repick(jobs, index, source);
    if (ids.empty()) sources_.erase(found);
}

void CountedTotals::rearranged(const std::vector<EncodeJob>& jobs, const JobIndex& index) {
    for (auto at = sources_.begin(); at != sources_.end();) {
        Source& source = at->second;
        // Jobs that left the list leave their source; of those that stay, the order decides a tie.
        std::erase_if(source.candidates, [&](const std::string& id) { return !index.position(id); });
        const bool counts = source.counted && !index.position(source.counted->id);
        if (counts || source.candidates.size() > 1) repick(jobs, index, source);
        at = source.candidates.empty() ? sources_.erase(at) : std::next(at);
    }
}

void CountedTotals::repick(const std::vector<EncodeJob>& jobs, const JobIndex& index, Source& source) {
    // The latest finish counts; of equal finishes, the later in the list.
    const EncodeJob* latest = nullptr;
    std::size_t latestAt = 0;
    for (const auto& id : source.candidates) {
        const auto at = index.position(id);
        if (!at) continue;
        const EncodeJob& job = jobs[*at];
        if (!latest || job.run.finishedAt > latest->run.finishedAt ||
            (job.run.finishedAt == latest->run.finishedAt && *at > latestAt)) {
            latest = &job;
            latestAt = *at;
        }
    }
    if (source.counted) add(*source.counted, -1);
    source.counted.reset();
    if (!latest) return;
    source.counted = shareOf(*latest);
    add(*source.counted, +1);
}

std::optional<int64_t> CountedTotals::originalBytes(const std::string& identifier) const {
    const auto found = sources_.find(MediaSource::photos(identifier));
    if (found == sources_.end() || !found->second.counted) return std::nullopt;
    return found->second.counted->original;
}

} // namespace shrinkwell
