#pragma once
// The VMAF-targeted copy on the hardware route: the hardware quality is searched on samples, the
// whole video is exported once at it and finished (metadata, search marker, file dates), checked
// throughout, and exported once more at a higher quality only when it is clearly below its target.
#include "model/media/ProbeResult.h"
#include "model/settings/EncodingOptions.h"
#include "platform/media/HevcEncoder.h"
#include "video/quality/QualityOutcome.h"
#include "video/transcode/TranscodeProgress.h"

#include <filesystem>
#include <stop_token>

namespace shrinkwell {

struct Transcoder;

class MeasuredHardwareExport {
public:
    explicit MeasuredHardwareExport(const Transcoder& transcoder) : transcoder_(transcoder) {}

    struct Result {
        QualityOutcome outcome;
        media::HevcBackend encoder; // the encoder that made the delivered copy
    };

    // Moves the kept copy to `destination`. Throws AdaptiveQualityError (keepOriginal when the copy
    // would be larger than the original), CancelledError or the failed step's error; then nothing
    // is at `destination`, and the work folder beside it is gone on every way out.
    Result run(const std::filesystem::path& source, const std::filesystem::path& destination, const ProbeResult& info,
               QualityLevel quality, const TranscodeProgressHandler& onProgress, std::stop_token token) const;

private:
    const Transcoder& transcoder_;
};

} // namespace shrinkwell
