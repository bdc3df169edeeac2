#pragma once
// Checks a copy against its original before it may take the original's place: reads both files'
// facts with the tools, then compares them under the settings the copy was made with.
#include "model/media/ProbeResult.h"
#include "model/settings/TranscodeConfig.h"
#include "platform/mp4/MovieStructure.h"
#include "tools/MediaProbe.h"
#include "tools/SystemMediaCheck.h"
#include "tools/Toolchain.h"
#include "video/transcode/EncoderGovernor.h"
#include "video/transcode/TranscodeProgress.h"
#include "video/transcode/ValidationReport.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct CopyValidator {
    // The one finding that means the copy is larger than its original.
    static constexpr const char* sizeError = "result exceeds the original file size";
    Toolchain tools;
    TranscodeConfig config;
    std::shared_ptr<EncoderGovernor> governor; // quiet mode for the Dolby Vision frame readings
    // The job's open ExifTool, when it has one.
    std::shared_ptr<ExifToolSession> exiftoolSession = nullptr;
    // The original's probe when the job made one already; none: validate() probes it.
    std::shared_ptr<const ProbeResult> sourceProbe = nullptr;
    // The original's metadata when the job read it already; none: validate() reads it.
    std::shared_ptr<const MediaMetadata> sourceMetadata = nullptr;
    // The copy's decode check when the route started it before the copy's metadata was written;
    // none: validate() starts it.
    std::shared_ptr<SystemMediaCheck::Running> playback = nullptr;

    // What validation reads of the two files before it compares them.
    struct CopyFacts {
        ProbeResult source, copy;
        MediaMetadata sourceMetadata, copyMetadata;
        std::int64_t sourceSize = 0, copySize = 0;
    };

    // Every check: the comparisons of the facts, the kept kind, ambient viewing, frame count,
    // timed metadata (expected: what the plan of the original carries when an assembler is
    // available, else `timedMetadataKeys` when given)
    // and playback. A Dolby Vision copy is checked against its expectation instead of the plan,
    // with the Dolby Vision checks.
    ValidationReport validate(const std::filesystem::path& source, const std::filesystem::path& destination,
                              const std::optional<DolbyVisionExpectation>& dolbyVision,
                              const std::optional<std::vector<std::string>>& timedMetadataKeys,
                              const TranscodeProgressHandler& onProgress, std::stop_token token) const;
    // The comparisons that need nothing but the facts: codec, size, rate, duration, dates,
    // place, camera, lens, marker, colour and bit depth, in that order.
    ValidationReport compare(const CopyFacts& facts, KeepsDolbyVision dolbyVision) const;
    // What the copy lost of a Slo-mo or Cinematic original.
    std::vector<std::string> kindProblems(VideoKind kind, const std::filesystem::path& source,
                                          const std::filesystem::path& destination, const ProbeResult& sourceInfo,
                                          const ProbeResult& destinationInfo, std::stop_token token) const;
    // The presentation times of the first video track's packets, in seconds.
    std::vector<double> videoPacketTimes(const std::filesystem::path& file, std::stop_token token) const;
    // The tracks of a file the box reader cannot read (a Matroska original, say), kind by kind as
    // ffprobe lists its streams, so that a copy is held to them too. Cover pictures and attached
    // files are no tracks.
    std::vector<MovieTrack> streamTracks(const std::filesystem::path& file, std::stop_token token) const;
};

} // namespace shrinkwell
