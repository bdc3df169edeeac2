#pragma once
// The VMAF-targeted software copy for a measured quality level that the hardware encoder cannot
// deliver: the setting is searched on samples, the whole video is encoded once (a complete x265
// transcode with metadata and validation), checked throughout, and encoded once more at a higher
// setting only when it is clearly below its target; the better copy is delivered with its outcome.
#include "model/media/ProbeResult.h"
#include "model/settings/EncodingOptions.h"
#include "video/quality/QualityChoice.h"
#include "video/transcode/TranscodeProgress.h"
#include "video/transcode/ValidationReport.h"

#include <filesystem>
#include <optional>
#include <stop_token>

namespace shrinkwell {

struct Transcoder;

class SizeLimitedRoute {
public:
    explicit SizeLimitedRoute(const Transcoder& transcoder) : transcoder_(transcoder) {}

    // Puts the chosen copy at `output` (or beside it as rejected) and returns its report. Throws
    // AdaptiveQualityError (keepOriginal when the copy would be larger than the original),
    // CancelledError or the failed step's error; the work folder is gone on every way out.
    ValidationReport transcode(const std::filesystem::path& source, const std::filesystem::path& output,
                               const ProbeResult& info, QualityLevel quality,
                               const TranscodeProgressHandler& onProgress, std::stop_token token) const;

private:
    const Transcoder& transcoder_;
};

} // namespace shrinkwell
