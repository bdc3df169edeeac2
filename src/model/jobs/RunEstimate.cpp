#include "model/jobs/RunEstimate.h"

namespace shrinkwell {

std::optional<Seconds> RunEstimate::update(double progress, Seconds elapsed) {
    using std::chrono::seconds;
    // The run's first sample and its newest: the rate is the whole run's, so a phase that moves the
    // progress slowly (testing samples, say) bends the estimate a little instead of multiplying it.
    if (samples.size() >= 2) samples.pop_back();
    samples.push_back({progress, elapsed});

    const Sample& first = samples.front();
    Seconds span = elapsed - first.time;
    double gained = progress - first.progress;
    if (progress > 0 && progress < 1 && span >= seconds(10) && gained > 0) {
        Seconds raw = (1 - progress) * span / gained;
        estimate = estimate ? *estimate + (raw - *estimate) * 0.3 : raw;
    }
    return estimate;
}

} // namespace shrinkwell
