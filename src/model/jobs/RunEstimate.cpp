#include "model/jobs/RunEstimate.h"

namespace shrinkwell {

std::optional<Seconds> RunEstimate::byKind(const std::vector<KindWork>& kinds) {
    double doneBytes = 0, busy = 0;
    for (const auto& kind : kinds)
        if (kind.doneBytes > 0 && kind.busy > Seconds(0)) {
            doneBytes += double(kind.doneBytes);
            busy += kind.busy.count();
        }
    if (doneBytes <= 0) return std::nullopt;
    double left = 0;
    for (const auto& kind : kinds) {
        const bool timed = kind.doneBytes > 0 && kind.busy > Seconds(0);
        left += kind.remainingBytes * (timed ? kind.busy.count() / double(kind.doneBytes) : kind.earlierPace.value_or(busy / doneBytes));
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
    if (!raw && progress > 0 && progress < 1 && movedFrom && elapsed - *movedFrom >= seconds(10) && gained > 0) raw = (1 - progress) * span / gained;
    if (raw) estimate = estimate ? *estimate + (*raw - *estimate) * 0.3 : *raw;
    return estimate;
}

} // namespace shrinkwell
