#include "model/jobs/RunEstimate.h"

namespace shrinkwell {

std::optional<Seconds> RunEstimate::update(double progress, Seconds elapsed) {
    using std::chrono::seconds;
    samples.push_back({progress, elapsed});
    // Keep the newest sample that is at least a minute old as the window's start, and never fewer than two.
    while (samples.size() >= 3 && elapsed - samples[1].time > seconds(60)) samples.erase(samples.begin());

    const Sample& oldest = samples.front();
    Seconds span = elapsed - oldest.time;
    double gained = progress - oldest.progress;
    if (progress > 0 && progress < 1 && span >= seconds(10) && gained > 0) {
        Seconds raw = (1 - progress) * span / gained;
        estimate = estimate ? *estimate + (raw - *estimate) * 0.3 : raw;
    }
    return estimate;
}

} // namespace shrinkwell
