#include "video/quality/SizeLimitedRoute.h"

#include "runtime/Cancellation.h"
#include "runtime/ScratchFolder.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/quality/QualityChooser.h"
#include "video/quality/VmafMeasurement.h"
#include "video/transcode/Transcoder.h"

#include <cmath>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// One full encode: the copy (or its rejected form), its report, and its check when it was made.
struct Encoded {
    QualityKnob knob;
    fs::path file;
    ValidationReport report;
    std::optional<VMAFBlockCheck::Result> score;
};

bool onlyTooLarge(const ValidationReport& report) {
    return report.errors.size() == 1 && report.errors.front() == CopyValidator::sizeError;
}

} // namespace

std::optional<QualityKnob> SizeLimitedRoute::retryKnob(double measured, const QualityChoice& choice) {
    const double gap = choice.target.vmaf - measured;
    if (gap <= 1.5) return std::nullopt;
    const double x = choice.knob.searchValue();
    const bool x265 = choice.route == QualityRoute::x265;
    const double ceiling = x265 ? -12 : 0.9, resolution = x265 ? 1 : 0.01, largest = x265 ? 3 : 0.06;
    if (x >= ceiling - resolution / 2) return std::nullopt;
    double step = gap / choice.slope;
    if (!(step >= 2 * resolution)) step = 2 * resolution; // also when the slope gives no number
    step = std::min(step, largest);
    const double raised = std::min(resolution * std::ceil((x + step) / resolution - 1e-9), ceiling);
    return knobFor(choice.route, raised);
}

ValidationReport SizeLimitedRoute::transcode(const fs::path& source, const fs::path& output, const ProbeResult& info,
                                             QualityLevel quality, const TranscodeProgressHandler& onProgress,
                                             std::stop_token token) const {
    const FrameSize size = transcoder_.x265Arguments().targetSize(info);
    const QualityTarget target = QualityTarget::forLevel(quality, size.width, size.height);
    const std::string level = qualityLevelName(quality);
    reportProgress(onProgress, "Choosing " + level + " quality on samples", std::nullopt);
    const QualityChoice choice =
        QualityChooser(transcoder_).choose(source, info, QualityRoute::x265, target, std::nullopt, onProgress, token);

    const auto predicted = static_cast<std::int64_t>(std::round(choice.bytesPerSecond * info.duration.value_or(0)));
    if (static_cast<double>(info.sizeBytes) * 1.05 < static_cast<double>(predicted))
        throw AdaptiveQualityError::keepOriginal();

    // Beside the output, so the chosen copy moves into place without a copy across volumes.
    ScratchFolder work(output.parent_path().empty() ? fs::path(".") : output.parent_path(), ".Pressbloom-Measured-");
    auto encode = [&](const QualityKnob& knob, const std::string& name) -> Encoded {
        reportProgress(onProgress, "Encoding at " + level + " quality \u00B7 " + knob.title(), std::nullopt);
        Transcoder nested = transcoder_;
        nested.config.encoder = Encoder::libx265;
        nested.config.sdrCRF = nested.config.hdrCRF = knob.crfValue();
        const fs::path file = work / name;
        ValidationReport report = nested.transcode(source, file, onProgress, token);
        if (!report.errors.empty()) {
            const fs::path rejected = Transcoder::rejectedPath(file);
            if (onlyTooLarge(report)) {
                removeQuietly(rejected);
                throw AdaptiveQualityError::keepOriginal();
            }
            return {knob, rejected, std::move(report), std::nullopt};
        }
        reportProgress(onProgress, "Checking quality throughout the video", std::nullopt);
        auto score = VmafMeasurement(transcoder_).checkCopy(source, file, info, target, token);
        return {knob, file, std::move(report), score};
    };

    Encoded kept = encode(choice.knob, "full.mov");
    int fullEncodes = 1;
    const auto retry = kept.score && kept.score->belowRetry ? retryKnob(kept.score->mean, choice) : std::nullopt;
    if (retry) {
        fullEncodes = 2;
        try {
            Encoded second = encode(*retry, "retry.mov");
            if (second.score && second.score->mean > kept.score->mean) {
                removeQuietly(kept.file);
                kept = std::move(second);
            } else {
                removeQuietly(second.file);
            }
        } catch (const AdaptiveQualityError& e) {
            // A retry larger than the original is dropped; the first copy goes on.
            if (e.kind() != AdaptiveQualityError::Kind::keepOriginal) throw;
        }
    }
    checkCancelled(token);

    ValidationReport report = kept.report;
    if (kept.score) {
        QualityOutcome outcome;
        outcome.target = target;
        outcome.setting = kept.knob;
        outcome.vmaf = kept.score->mean;
        outcome.worstSecond = kept.score->worstSecond;
        outcome.sampleVMAF = std::min(choice.sampleVMAF + 0.9, 100.0);
        outcome.predictedVideoBytes = predicted;
        outcome.probes = choice.probes;
        outcome.fullEncodes = fullEncodes;
        outcome.reachesTarget = choice.reachesTarget;
        outcome.check = kept.score;
        if (auto note = outcome.note()) report.warnings.push_back(*note);
        report.quality = outcome;
    }
    Transcoder::finish(report, kept.file, output);
    return report;
}

} // namespace shrinkwell
