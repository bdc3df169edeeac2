#pragma once
// Finds the encoder setting at which a video reaches a VMAF target without encoding it whole:
// up to four 2-second samples (or the whole short clip, or one preview excerpt) are encoded at
// each proposed setting and scored against the original, and the bracketing search picks the
// next setting until it stops. The next sample is encoded while the current one is scored; both
// runs are held by quiet mode. Never keeps the original by itself: callers compare the size.
#include "model/media/ProbeResult.h"
#include "platform/media/MediaAsset.h"
#include "runtime/Dates.h"
#include "video/quality/QualityChoice.h"
#include "video/transcode/TranscodeProgress.h"

#include <filesystem>
#include <optional>
#include <string>
#include <stop_token>
#include <vector>

namespace shrinkwell {

struct Transcoder;
struct TranscodeConfig;
class SampleWindows;

class QualityChooser {
public:
    explicit QualityChooser(const Transcoder& transcoder) : transcoder_(transcoder) {}

    // Throws AdaptiveQualityError, TranscodeError::ffmpegFailed, the export's or file errors, or
    // CancelledError; the scratch folder and every sample are gone on every way out.
    QualityChoice choose(const std::filesystem::path& source, const ProbeResult& info, QualityRoute route,
                         const QualityTarget& target, std::optional<media::TimeRange> previewRange,
                         const TranscodeProgressHandler& onProgress, std::stop_token token) const;

    // Samples are scored on every second frame: the search's cost halves, its ranking holds.
    static constexpr int sampleSubsample = 2;

    // One stretch of the source to encode; no start means the whole clip.
    struct Sample {
        std::optional<double> start;
        double length = 0;
        bool operator==(const Sample&) const = default;
    };

    // Encodes every sample at one setting into the windows' folder and scores it: the
    // frame-weighted mean VMAF and the video bytes per second. Both read the sample's decoded
    // window, made on first use. Sample files are gone afterwards; `timings` gains the time spent
    // waiting for encodes and measuring.
    QualitySearch::Probe measureSetting(const std::filesystem::path& source, const ProbeResult& info, QualityRoute route,
                                        const QualityKnob& knob, QualityTarget::Screen screen,
                                        const std::vector<Sample>& samples, SampleWindows& windows,
                                        QualityTimings& timings, std::stop_token token) const;
    // The samples before frame alignment.
    static std::vector<Sample> samples(Seconds duration, std::optional<media::TimeRange> previewRange);
    // The search's first x: −CRF of the configured SDR or HDR CRF, or the hardware start value.
    static double startValue(QualityRoute route, const TranscodeConfig& config, const ProbeResult& info,
                             const QualityTarget& target);
    // An empty search for the route, its target 0.9 below the target's and its cap 93 percent of
    // the original's bytes per second.
    static QualitySearch search(QualityRoute route, const QualityTarget& target, const ProbeResult& info);

    // The x265 command of one sample at a CRF or quality `knob`: the real encode's own command, that
    // of the Dolby Vision route for a source whose Dolby Vision is kept, cut to the sample, or
    // reading the sample's decoded `window` whole.
    std::vector<std::string> x265SampleArguments(const std::filesystem::path& source, const ProbeResult& info,
                                                 const QualityKnob& knob, const Sample& sample,
                                                 const std::filesystem::path& file, std::stop_token token,
                                                 const std::optional<std::filesystem::path>& window = std::nullopt) const;

private:
    std::filesystem::path encodeSample(const std::filesystem::path& source, const ProbeResult& info, QualityRoute route,
                                       const QualityKnob& knob, const Sample& sample, size_t index,
                                       SampleWindows& windows, std::stop_token token) const;

    const Transcoder& transcoder_;
};

} // namespace shrinkwell
