#include "model/jobs/RunEstimate.h"

namespace shrinkwell {

std::optional<double> RunEstimate::update(double progress, double elapsed) {
    samples.push_back({progress, elapsed});
    // Keep the newest sample that is at least a minute old as the window's start, and never fewer than two.
    while (samples.size() >= 3 && elapsed - samples[1].time > 60) samples.erase(samples.begin());

    const Sample& oldest = samples.front();
    double span = elapsed - oldest.time;
    double gained = progress - oldest.progress;
    if (progress > 0 && progress < 1 && span >= 10 && gained > 0) {
        double raw = (1 - progress) * span / gained;
        estimate = estimate ? *estimate + (raw - *estimate) * 0.3 : raw;
    }
    return estimate;
}

} // namespace shrinkwell
