/*
 * Runs the quality search for a hardware profile and decides which encoder it runs on. The source
 * is first checked against the hardware path; a reason against it sends the search straight to
 * x265, otherwise a failed hardware search is repeated once there with the same target.
 */
#include "video/estimate/MeasuredChoice.h"

#include "runtime/Cancellation.h"
#include "video/estimate/EstimateError.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/transcode/Transcoder.h"

namespace shrinkwell {

MeasuredChoice MeasuredChoice::find(const CompressionEstimator& estimator, const std::filesystem::path& source,
                                    const ProbeResult& info, const EncodingProfile& profile,
                                    std::optional<media::TimeRange> previewRange,
                                    const TranscodeProgressHandler& onProgress, std::stop_token token) {
    const TranscodeConfig config = estimator.configuration(profile);
    if (!config.measuredQuality || config.encoder != Encoder::hardware)
        throw EstimateError::sampleFailed("this profile has no quality level");
    const Transcoder encoder = estimator.transcoder(config);
    const auto reason = config.nativeFallbackReason(info);
    const QualityRoute route = reason ? QualityRoute::x265 : QualityRoute::native;
    std::optional<std::string> note;
    if (reason) note = "Using x265: " + *reason;
    // The target is set from the size of the copy, not of the source, so a downscaled copy is
    // judged at its own resolution.
    const FrameSize size = encoder.x265Arguments().targetSize(info);
    const QualityTarget target = QualityTarget::forLevel(*config.measuredQuality, size.width, size.height);

    try {
        return {estimator.chooseQuality(encoder, source, info, route, target, previewRange, onProgress, token), note};
    } catch (const CancelledError&) {
        // Handlers are tried in order, so these two must stay above the general one.
        throw;
    } catch (const AdaptiveQualityError&) {
        throw; // x265 would measure the same way
    } catch (const std::exception& first) {
        // A stop can surface as an ordinary tool error; without this check a cancelled search
        // would start again on x265.
        checkCancelled(token);
        if (route == QualityRoute::x265) throw;
        const std::string why = "Using x265: " + std::string(first.what());
        return {estimator.chooseQuality(encoder, source, info, QualityRoute::x265, target, previewRange, onProgress, token),
                why};
    }
}

} // namespace shrinkwell
