/*
 * Delivers a software encode whose setting was first searched on samples. The plan supplies the
 * setting, a local encode step makes the full copy in a scratch folder and scores it against the
 * source, and keepOrRetry settles which copy is kept. The kept copy's report gains its quality
 * outcome before the file is placed, which has to happen while the scratch folder still exists.
 */
#include "video/quality/SizeLimitedRoute.h"

#include "runtime/Cancellation.h"
#include "runtime/ScratchFolder.h"
#include "video/quality/MeasuredCopy.h"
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
    std::optional<VMAFBlockCheck::Result> check;
};

// A further error beside the size makes this false, so such a copy is handled as rejected rather
// than answered with keepOriginal.
bool onlyTooLarge(const ValidationReport& report) {
    return report.errors.size() == 1 && report.errors.front() == CopyValidator::sizeError;
}

} // namespace

ValidationReport SizeLimitedRoute::transcode(const fs::path& source, const fs::path& output, const ProbeResult& info,
                                             QualityLevel quality, const TranscodeProgressHandler& onProgress,
                                             std::stop_token token) const {
    const MeasuredCopy plan = MeasuredCopy::choose(transcoder_, source, info, quality, QualityRoute::x265, onProgress, token);
    // Beside the output, so the chosen copy moves into place without a copy across volumes.
    ScratchFolder work(output.parent_path().empty() ? fs::path(".") : output.parent_path(), ".Pressbloom-Measured-");
    auto encode = [&](const QualityKnob& knob, const std::string& name) -> Encoded {
        reportProgress(onProgress, "Encoding at " + plan.level + " quality \u00B7 " + knob.title(), std::nullopt);
        Transcoder nested = transcoder_;
        nested.config.encoder = Encoder::libx265;
        // Both are set so that the knob holds whichever of the two CRFs the nested transcode uses.
        nested.config.sdrCRF = nested.config.hdrCRF = knob.crfValue();
        const fs::path file = work / name;
        ValidationReport report = nested.transcode(source, file, onProgress, token);
        if (!report.errors.empty()) {
            const fs::path rejected = Transcoder::rejectedPath(file);
            if (onlyTooLarge(report)) {
                removeQuietly(rejected);
                throw AdaptiveQualityError::keepOriginal();
            }
            // No check is made of a rejected copy, so if it is kept its report gets no quality
            // outcome.
            return {knob, rejected, std::move(report), std::nullopt};
        }
        reportProgress(onProgress, "Checking quality throughout the video", std::nullopt);
        auto check = VmafMeasurement(transcoder_).checkCopy(source, file, info, plan.target, token);
        return {knob, file, std::move(report), check};
    };

    // The first encode runs before keepOrRetry is entered, so an exception from it leaves
    // transcode directly; the lambda goes along for another encode.
    auto [kept, fullEncodes] = plan.keepOrRetry(encode(plan.choice.knob, "full.mov"), encode);
    checkCancelled(token);

    ValidationReport report = kept.report;
    if (kept.check) {
        report.quality = plan.outcome(kept.knob, *kept.check, fullEncodes, {});
        if (auto note = report.quality->note()) report.warnings.push_back(*note);
    }
    transcoder_.place(report, kept.file, output);
    return report;
}

} // namespace shrinkwell
