#pragma once
// One excerpt for the comparison window: a stretch of the original, with its sound, encoded the
// way a job with the profile would encode the whole video (the hardware encoder or x265, Dolby
// Vision reassembled, a measured level searched on this very stretch).
#include "video/estimate/CompressionEstimator.h"

namespace shrinkwell {

class ComparisonExcerpt {
public:
    explicit ComparisonExcerpt(const CompressionEstimator& estimator) : estimator_(estimator) {}

    // Writes `output` and returns it. Throws the route's or search's errors, EstimateError,
    // TranscodeError::mp4boxMissing, file errors or CancelledError; the work folder is gone on
    // every way out.
    std::filesystem::path make(const std::filesystem::path& source, const ProbeResult& info,
                               const EncodingProfile& profile, Seconds start, Seconds length,
                               const std::filesystem::path& output, const CompressionEstimator::NoteHandler& onNote,
                               std::stop_token token) const;

    // "Preview uses CRF 24, chosen for this excerpt (VMAF 93.4, target 93). The full video gets its own setting."
    static std::string choiceNote(const QualityChoice& choice);

private:
    void hardwareExcerpt(const std::filesystem::path& source, const ProbeResult& info, const EncodingProfile& profile,
                         const media::TimeRange& range, const std::optional<QualityKnob>& knob,
                         const std::filesystem::path& output, std::stop_token token) const;
    void ffmpegExcerpt(const std::filesystem::path& source, const ProbeResult& info, const EncodingProfile& profile,
                       Seconds start, Seconds length, const std::optional<QualityKnob>& knob,
                       const std::filesystem::path& output, const CompressionEstimator::NoteHandler& onNote,
                       std::stop_token token) const;

    const CompressionEstimator& estimator_;
};

} // namespace shrinkwell
