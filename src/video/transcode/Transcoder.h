#pragma once
#include "model/settings/TranscodeConfig.h"
#include "model/media/VideoCandidate.h"
#include "tools/Shell.h"
#include "tools/Toolchain.h"
#include "video/transcode/EncoderGovernor.h"
#include "video/transcode/TranscodeError.h"
#include "video/transcode/ValidationReport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct MovieTrack;

// May be called from the thread that reads a child's output, not only the caller's.
using TranscodeProgressHandler = std::function<void(const TranscodeProgress&)>;

// The HDR10 static metadata of a PQ source, in x265's notation.
struct HDR10Metadata {
    std::string masterDisplay; // "G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)"; empty when absent
    std::string maxCLL;        // "maxcll,maxfall"; empty when absent
    bool empty() const { return masterDisplay.empty() && maxCLL.empty(); }
    bool operator==(const HDR10Metadata&) const = default;
};

// Makes one validated HEVC copy of one video file. Holds no state between calls; copies are cheap.
struct Transcoder {
    Toolchain tools;
    TranscodeConfig config;
    std::shared_ptr<EncoderGovernor> governor; // none: nothing is throttled

    // Probes, applies the resolution filter, takes a route and returns its report. A report
    // without errors means the copy is at `output`; with errors it is the rejected
    // "<stem>.FAILED.mov" and `output` is untouched. No partial file survives a throw.
    ValidationReport transcode(const std::filesystem::path& source, const std::filesystem::path& output,
                               const TranscodeProgressHandler& onProgress, std::stop_token token) const;

    // Puts a clean copy in place (replacing an older output) or keeps a rejected one beside it.
    static void finish(const ValidationReport& report, const std::filesystem::path& temporary,
                       const std::filesystem::path& output);
    static std::filesystem::path partialPath(const std::filesystem::path& output);
    static std::filesystem::path rejectedPath(const std::filesystem::path& output);

    // Runs a tool with the configured priority, attached to quiet mode for exactly its run.
    ShellResult runGoverned(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                            bool captureOutput, std::function<void(const std::string&)> onStandardOutputLine,
                            std::stop_token token) const;
    // Runs ffmpeg (whose arguments write "-progress pipe:1") and reports "<label> NN%".
    ShellResult runEncoder(const std::vector<std::string>& arguments, std::optional<double> duration,
                           const std::string& label, const TranscodeProgressHandler& onProgress,
                           std::stop_token token) const;

    // --- The x265 command line ---------------------------------------------------------------
    std::vector<std::string> ffmpegArguments(const std::filesystem::path& source, const std::filesystem::path& temporary,
                                             const ProbeResult& info, const HDR10Metadata& hdr10 = {}) const;
    std::string videoFilter(const ProbeResult& info, bool keepsRotation) const;
    FrameSize targetSize(const ProbeResult& info) const;
    std::vector<std::string> audioArguments(const ProbeResult& info) const;
    static std::vector<std::string> colourTagArguments(const ProbeResult& info);
    // Whether the original's audio must be re-encoded because a QuickTime movie cannot hold it.
    static bool audioNeedsConversion(const ProbeResult& info);
    // The frames keep their stored orientation when timed metadata that depends on it is carried.
    bool keepsRotation(const std::vector<MovieTrack>& sourceTracks) const;
    // Reads the mastering display and light level of the first frame with ffprobe; empty when
    // the source has none or the read fails.
    HDR10Metadata hdr10Metadata(const std::filesystem::path& source, std::stop_token token) const;
    static HDR10Metadata hdr10Metadata(const Json& frames);

    // --- Metadata carry-over -----------------------------------------------------------------
    static const std::string& exifToolConfig();
    void copyMetadata(const std::filesystem::path& from, const std::filesystem::path& to, std::stop_token token) const;
    void keepMissingMovieDate(const std::string& sourceCreateDate, const std::filesystem::path& destination,
                              std::stop_token token) const;
    void writeSearchMarker(const std::filesystem::path& to, std::stop_token token) const;
    static void copyFileDates(const std::filesystem::path& from, const std::filesystem::path& to) noexcept;

    // --- Apple timed metadata ----------------------------------------------------------------
    struct CarriedMetadata {
        std::vector<std::string> keys;
        std::vector<std::string> notes;
    };
    CarriedMetadata carryTimedMetadata(const std::filesystem::path& encoded, const std::filesystem::path& source,
                                       const TranscodeProgressHandler& onProgress, std::stop_token token) const;
    // Writes `destination` from the encoded video and sound plus the original's timed-metadata
    // tracks, with MP4Box; returns the keys of the tracks it carried and notes for the job.
    CarriedMetadata muxDolbyVision(const std::filesystem::path& encoded, const std::filesystem::path& source,
                                   const std::vector<MovieTrack>& carrying, const std::vector<MovieTrack>& auxiliary,
                                   bool dolbyVision, const std::filesystem::path& destination,
                                   const std::filesystem::path& scratch, std::stop_token token) const;
    // Track references of an assembled file that point nowhere, or from timed metadata elsewhere
    // than to a video track.
    static std::vector<std::string> referenceProblems(const std::vector<MovieTrack>& tracks);

    // --- Validation ----------------------------------------------------------------------------
    // What validation reads of the two files before it compares them.
    struct CopyFacts {
        ProbeResult source, copy;
        MediaMetadata sourceMetadata, copyMetadata;
        std::int64_t sourceSize = 0, copySize = 0;
    };
    // The comparisons that need nothing but those facts: codec, size, rate, duration, dates,
    // place, camera, lens, marker, colour and bit depth, in that order.
    ValidationReport compareCopy(const CopyFacts& facts, bool dolbyVision) const;
    ValidationReport validate(const std::filesystem::path& source, const std::filesystem::path& destination,
                              const std::optional<DolbyVisionExpectation>& dolbyVision,
                              const std::optional<std::vector<std::string>>& timedMetadataKeys,
                              const TranscodeProgressHandler& onProgress, std::stop_token token) const;
    std::vector<std::string> kindProblems(VideoKind kind, const std::filesystem::path& source,
                                          const std::filesystem::path& destination, const ProbeResult& sourceInfo,
                                          const ProbeResult& destinationInfo, std::stop_token token) const;
    std::vector<double> videoPacketTimes(const std::filesystem::path& file, std::stop_token token) const;
    // 0 when the size cannot be read.
    static std::int64_t fileSize(const std::filesystem::path& file) noexcept;

private:
    // The hardware route's place in the route table; it is not built yet and always refuses.
    ValidationReport transcodeNative(const std::filesystem::path& source, const std::filesystem::path& temporary,
                                     const ProbeResult& info, const TranscodeProgressHandler& onProgress,
                                     std::stop_token token) const;
    ValidationReport transcodeWithFFmpeg(const std::filesystem::path& source, const std::filesystem::path& output,
                                         const std::filesystem::path& temporary, const ProbeResult& info,
                                         const TranscodeProgressHandler& onProgress, std::stop_token token) const;
};

} // namespace shrinkwell
