#pragma once
// The estimate of a hardware profile with a measured quality level: the copy's setting is not
// fixed, so the quality search picks it as a job would, and its bytes per second (or, in accurate
// mode, ten 2-second samples at the chosen setting) give the size.
#include "video/estimate/CompressionEstimator.h"

namespace shrinkwell {

class MeasuredEstimate {
public:
    explicit MeasuredEstimate(const CompressionEstimator& estimator) : estimator_(estimator) {}

    // Throws what MeasuredChoice::find throws, TranscodeError::ffmpegFailed or the export's error
    // for a size sample, the audio probe's errors, or CancelledError.
    CompressionEstimate run(const std::filesystem::path& source, const ProbeResult& info, std::int64_t originalBytes,
                            const EncodingProfile& profile, EstimateMode mode,
                            const CompressionEstimator::ProgressHandler& onProgress, std::stop_token token) const;

    // The copy's bytes over `duration` at a video rate (bytes per second) scaled by `factor`,
    // with the audio rate (kbit/s) unscaled and the container's overhead.
    static std::int64_t bytes(Seconds duration, double audioKbps, double videoBytesPerSecond, double factor);
    // "CRF 24 on samples: VMAF 93.4, target 93 on a 1080p screen. Size is predicted from the same samples."
    static std::string note(const QualityChoice& choice);

private:
    // The video bytes of 2 seconds encoded from the first frame at or after `start`.
    std::int64_t sizeSample(const Transcoder& encoder, const std::filesystem::path& source, const ProbeResult& info,
                            const QualityChoice& choice, double start, const std::filesystem::path& file,
                            std::stop_token token) const;

    const CompressionEstimator& estimator_;
};

} // namespace shrinkwell
