#include "model/jobs/RunEstimate.h"

#include <algorithm>

namespace shrinkwell {

namespace {

bool timed(const RunEstimate::KindWork& kind) { return kind.doneBytes > 0 && kind.busy > Seconds(0); }

// More than one kind of work is in the run: its overall progress, weighted by bytes, then says
// nothing of the time left, since a byte of a photo takes many times what a byte of a video does.
bool mixed(const std::vector<RunEstimate::KindWork>& kinds) {
    return std::count_if(kinds.begin(), kinds.end(), [](const RunEstimate::KindWork& kind) {
               return kind.doneBytes > 0 || kind.remainingBytes > 0;
           }) > 1;
}

} // namespace

std::optional<Seconds> RunEstimate::byKind(const std::vector<KindWork>& kinds) {
    if (std::none_of(kinds.begin(), kinds.end(), timed)) return std::nullopt;
    double left = 0;
    for (const auto& kind : kinds) {
        if (kind.remainingBytes <= 0) continue;
        // A kind no job has timed yet waits for its first: at another kind's pace its bytes told
        // hours for minutes.
        if (!timed(kind) && !kind.earlierPace) return std::nullopt;
        left += kind.remainingBytes * (timed(kind) ? kind.busy.count() / double(kind.doneBytes) : *kind.earlierPace);
    }
    return Seconds(left);
}

std::optional<Seconds> RunEstimate::update(double progress, Seconds elapsed, const std::vector<KindWork>& kinds) {
    using std::chrono::seconds;
    // The run's first sample and its newest: the rate is the whole run's, so a phase that moves the
    // progress slowly (testing samples, say) bends the estimate a little instead of multiplying it.
    if (!movedFrom && !samples.empty() && progress > samples.front().progress) movedFrom = samples.back().time;
    if (samples.size() >= 2) samples.pop_back();
    samples.push_back({progress, elapsed});

    const Sample& first = samples.front();
    Seconds span = elapsed - first.time;
    double gained = progress - first.progress;
    std::optional<Seconds> raw = byKind(kinds);
    if (!raw && !mixed(kinds) && progress > 0 && progress < 1 && movedFrom && elapsed - *movedFrom >= seconds(10) && gained > 0)
        raw = (1 - progress) * span / gained;
    if (raw) estimate = estimate ? *estimate + (*raw - *estimate) * 0.3 : *raw;
    return estimate;
}

} // namespace shrinkwell
