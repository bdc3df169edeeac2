#pragma once
// The settings one transcode runs with, and whether a hardware encoder is there to run it.
#include "model/settings/EncodingOptions.h"
#include "model/settings/OutputFormat.h"
#include "model/media/ProbeResult.h"
#include "model/settings/SettingsEnums.h"
#include "model/media/VideoKind.h"
#include "runtime/Dates.h"
#include "runtime/QualityOfService.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace shrinkwell {

// Whether this computer has a working hardware HEVC encoder. The media layer installs the real
// check at start-up; tests install their own. Until one is installed the answer is yes (a failing
// hardware encode still falls back to x265).
namespace HardwareEncoder {
using Check = std::function<bool()>;
void setCheck(Check check); // an empty function restores the default
bool isAvailable();
} // namespace HardwareEncoder

// The settings one transcode of one video runs with; made from the job's profile, then completed by
// the caller with what only it knows.
struct TranscodeConfig {
    Encoder encoder = Encoder::libx265;
    int sdrCRF = 24;
    int hdrCRF = 22;
    std::string preset = "medium";
    AudioMode audioMode = AudioMode::copy;
    Seconds maxDurationDifference{0};
    QualityOfService qualityOfService = QualityOfService::defaultClass;
    // Decides whether a source is shrunk when there is no output format.
    ResolutionFilter resolutionFilter = ResolutionFilter::all;
    std::optional<std::string> searchMarker;
    std::optional<OutputFormat> output;
    std::optional<int> aacBitrateKbps;
    std::optional<QualityLevel> measuredQuality;
    double hardwareBitrateScale = 1.0;
    // A fixed hardware quality chosen by a quality search; absent: driven by bitrate.
    std::optional<double> videoQuality;
    std::optional<TimePoint> libraryCreationDate;
    std::optional<VideoKind> keeps;
    bool keepsResolution = false;

    // Pixel formats the hardware route takes directly.
    static const std::set<std::string>& directExportPixelFormats();
    // Whether the hardware route may read the source as BT.709: tagged so, or untagged HD.
    static bool directExportReadsAsBT709(const ProbeResult& probe);
    // None when the hardware encoder may encode this source with these settings, else why not.
    std::optional<std::string> nativeFallbackReason(const ProbeResult& probe) const;
};

} // namespace shrinkwell
