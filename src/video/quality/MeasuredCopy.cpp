/*
 * Plans a measured encode and judges what comes of it. choose sets the target and searches on
 * samples before a full encode is spent, retryKnob turns a measured shortfall into one stronger
 * setting, and outcome joins the search's figures with those of the full encodes.
 */
#include "video/quality/MeasuredCopy.h"

#include "video/quality/QualityChooser.h"
#include "video/transcode/Transcoder.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

MeasuredCopy MeasuredCopy::choose(const Transcoder& transcoder, const std::filesystem::path& source,
                                  const ProbeResult& info, QualityLevel quality, QualityRoute route,
                                  const TranscodeProgressHandler& onProgress, std::stop_token token) {
    MeasuredCopy plan;
    const FrameSize size = transcoder.x265Arguments().targetSize(info);
    plan.target = QualityTarget::forLevel(quality, size.width, size.height);
    plan.level = qualityLevelName(quality);
    reportProgress(onProgress, "Choosing " + plan.level + " quality on samples", std::nullopt);
    plan.choice = QualityChooser(transcoder).choose(source, info, route, plan.target, std::nullopt, onProgress, token);
    // Without a known duration the prediction is 0, so the size check below cannot reject the
    // copy.
    plan.predictedBytes = static_cast<std::int64_t>(std::round(plan.choice.bytesPerSecond * info.duration.value_or(Seconds::zero()).count()));
    if (static_cast<double>(info.sizeBytes) * 1.05 < static_cast<double>(plan.predictedBytes))
        throw AdaptiveQualityError::keepOriginal();
    return plan;
}

std::optional<QualityKnob> MeasuredCopy::retryKnob(double measured, const QualityChoice& choice) {
    const double gap = choice.target.vmaf - measured;
    if (gap <= 1.5) return std::nullopt;
    const double x = choice.knob.searchValue();
    const bool x265 = choice.route == QualityRoute::x265;
    const double ceiling = x265 ? -12 : 0.9, resolution = x265 ? 1 : 0.01, largest = x265 ? 3 : 0.06;
    if (x >= ceiling - resolution / 2) return std::nullopt;
    // The slope is VMAF points per unit of search value: a gap of 3 at slope 1.2 asks for 2.5.
    double step = gap / choice.slope;
    if (!(step >= 2 * resolution)) step = 2 * resolution; // also when the slope gives no number
    step = std::min(step, largest);
    // Rounds up to the setting's grid: on the x265 route, -24 + 2.5 = -21.5 becomes -21. The small
    // subtraction keeps a value that is on the grid, but for floating-point error, from going one
    // step higher.
    const double raised = std::min(resolution * std::ceil((x + step) / resolution - 1e-9), ceiling);
    return knobFor(choice.route, raised);
}

QualityOutcome MeasuredCopy::outcome(const QualityKnob& setting, const VMAFBlockCheck::Result& check, int fullEncodes,
                                     const QualityTimings& timings) const {
    QualityOutcome o;
    o.target = target;
    o.setting = setting;
    o.vmaf = check.mean;
    o.worstSecond = check.worstSecond;
    o.sampleVMAF = choice.shownVMAF();
    o.predictedVideoBytes = predictedBytes;
    o.probes = choice.probes;
    o.fullEncodes = fullEncodes;
    o.reachesTarget = choice.reachesTarget;
    o.timings = choice.timings;
    // Starts from the search's timings, so the encodes' times are added to them, not put in their
    // place.
    o.timings.encoding += timings.encoding;
    o.timings.finishing += timings.finishing;
    o.timings.measuring += timings.measuring;
    o.check = check;
    return o;
}

} // namespace shrinkwell
