#pragma once
// Encodes samples of one video for size estimates and comparison excerpts. A sample is the full
// command of a real encode rewritten to a stretch of the source, so it has exactly the real
// settings. Holds no state between calls; every work folder and sample file is gone on the way out.
#include "model/jobs/CompressionEstimate.h"
#include "model/media/ProbeResult.h"
#include "model/media/VideoKind.h"
#include "model/settings/EncodingOptions.h"
#include "model/settings/Workspace.h"
#include "platform/media/MediaAsset.h"
#include "runtime/Dates.h"
#include "tools/Shell.h"
#include "tools/Toolchain.h"
#include "video/export/NativeVideoExporter.h"
#include "video/quality/QualityChoice.h"
#include "video/transcode/HardwareExport.h"
#include "video/transcode/TranscodeProgress.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct Transcoder;

struct CompressionEstimator {
    Toolchain tools;
    Workspace workspace;            // its Temp folder receives the work folders
    std::optional<VideoKind> keeps; // the special kind every derived configuration keeps

    // Seams for tests; empty runs the real quality search and hardware export.
    using QualitySearchRun =
        std::function<QualityChoice(const std::filesystem::path& source, const ProbeResult& info, QualityRoute route,
                                    const QualityTarget& target, std::optional<media::TimeRange> previewRange,
                                    const TranscodeProgressHandler& onProgress, std::stop_token token)>;
    struct HardwareSample {
        std::filesystem::path source, destination;
        FrameSize size; // display orientation
        media::TimeRange range;
        HardwareExport::Tracks tracks = HardwareExport::Tracks::videoOnly;
        NativeVideoExporter::RateControl rate;
    };
    using HardwareSampleExport = std::function<void(const HardwareSample&, std::stop_token)>;
    QualitySearchRun search;
    HardwareSampleExport hardware;

    using ProgressHandler = std::function<void(double fraction)>; // any thread
    using NoteHandler = std::function<void(const std::string& note)>; // any thread

    // The encoder of the samples: the hardware encoder, or ffmpeg with the note that says why not.
    struct SampleRoute {
        bool native = false;
        std::optional<std::string> note;
        bool operator==(const SampleRoute&) const = default;
    };

    // The predicted size of the profile's copy, from sample encodes (or, for a hardware profile
    // with a measured quality level, from the quality search). Throws EstimateError, the tools'
    // and file errors, or CancelledError; hardware failures fall back to x265 with a note.
    CompressionEstimate estimate(const std::filesystem::path& source, const ProbeResult& info,
                                 std::int64_t originalBytes, const EncodingProfile& profile, EstimateMode mode,
                                 const ProgressHandler& onProgress, std::stop_token token) const;

    // Encodes `length` seconds from `start`, with sound, into `output` as a job with the profile
    // would; returns `output`. Notes about how it was made go to `onNote`.
    std::filesystem::path preview(const std::filesystem::path& source, const ProbeResult& info,
                                  const EncodingProfile& profile, Seconds start, Seconds length,
                                  const std::filesystem::path& output, const NoteHandler& onNote,
                                  std::stop_token token) const;

    // --- Shared by the estimates and the excerpts -------------------------------------------
    // The profile's settings for one transcode (duration tolerance 0.25 s) keeping `keeps`.
    TranscodeConfig configuration(const EncodingProfile& profile) const;
    Transcoder transcoder(const TranscodeConfig& config) const;
    SampleRoute sampleRoute(const ProbeResult& info, const EncodingProfile& profile) const;
    // The copy's audio bit rate (kbit/s): copied streams at their own rate, re-encoded ones at the
    // encode's rate, 192 where a rate is unknown; 0 without sound. Throws the tools' errors.
    double outputAudioKbps(const std::filesystem::path& source, const ProbeResult& info,
                           const EncodingProfile& profile, std::stop_token token) const;
    QualityChoice chooseQuality(const Transcoder& encoder, const std::filesystem::path& source, const ProbeResult& info,
                                QualityRoute route, const QualityTarget& target,
                                std::optional<media::TimeRange> previewRange, const TranscodeProgressHandler& onProgress,
                                std::stop_token token) const;
    void exportHardwareSample(const Transcoder& encoder, const ProbeResult& info, const HardwareSample& sample,
                              std::stop_token token) const;
    // Whether a sample keeps the sound: only one that is played back needs it.
    enum class SampleAudio { drop, keep };
    // Runs the real x265 encode of `encoder` cut to the stretch (a whole-clip sample when `start`
    // is 0 and `length` the duration), writing `file`. A non-zero exit is returned, not thrown.
    ShellResult encodeSample(const Transcoder& encoder, const std::filesystem::path& source, const ProbeResult& info,
                             Seconds start, Seconds length, const std::filesystem::path& file, SampleAudio audio,
                             std::stop_token token) const;

    // The full ffmpeg command cut to `length` seconds from `start`: no progress stream, a seek
    // before the first input, a limit after its path, and without audio unless it is kept.
    static std::vector<std::string> sampleArguments(const std::vector<std::string>& full, Seconds start, Seconds length,
                                                    SampleAudio audio);
    // The position of the first adjacent pair (first, second) in the list, if any.
    static std::optional<size_t> indexOfPair(const std::string& first, const std::string& second,
                                             const std::vector<std::string>& list);
    // The last 300 characters of a failed run's error text, as a sample failure carries them.
    static std::string failureTail(const ShellResult& run);

private:
    // Encodes one estimate sample into `file` by the route; a failed hardware sample is made by
    // x265 instead, and `notes` gains why.
    void encodeByRoute(const Transcoder& encoder, const SampleRoute& route, const std::filesystem::path& source,
                       const ProbeResult& info, Seconds start, Seconds length, const std::filesystem::path& file,
                       std::vector<std::string>& notes, std::stop_token token) const;
};

} // namespace shrinkwell
