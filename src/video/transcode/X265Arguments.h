#pragma once
// The ffmpeg command line of a software (x265) encode.
#include "model/media/ProbeResult.h"
#include "model/settings/TranscodeConfig.h"
#include "platform/mp4/MovieStructure.h"
#include "runtime/AllowedCpus.h"
#include "video/transcode/HDR10Metadata.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// Whether the frames are turned upright by the encode or keep their stored orientation (and the
// track header keeps the turn), as timed metadata that depends on it needs.
enum class FrameOrientation { turnedUpright, asStored };

// The ffmpeg command line of a software (x265) encode. A pure function of what it is given: the
// source's probe and tracks, the settings and the HDR10 data. It reads no file; the paths only
// appear in the command line.
struct X265Arguments {
    TranscodeConfig config;
    // The CPUs the encoder runs in; none leaves the threads to x265.
    std::optional<AllowedCpus> cpus;

    std::vector<std::string> command(const std::filesystem::path& source, const std::filesystem::path& output,
                                     const ProbeResult& info, const std::vector<MovieTrack>& sourceTracks,
                                     const HDR10Metadata& hdr10 = {}) const;

    // The frame-rate and scale filter, without the colour tags.
    std::string videoFilter(const ProbeResult& info, FrameOrientation orientation) const;
    // The copy's display size: the source's, the output format's or at most Full HD.
    FrameSize targetSize(const ProbeResult& info) const;
    std::vector<std::string> audio(const ProbeResult& info) const;
    static std::vector<std::string> colourTags(const ProbeResult& info);
    // x265's thread settings ("pools=…") for pictures `height` high, or "" for its own choice.
    std::string threads(int height) const { return cpus ? cpus->x265Threads(height) : ""; }
    // Whether the original's audio must be re-encoded because a QuickTime movie cannot hold it.
    static bool audioNeedsConversion(const ProbeResult& info);
    // The frames keep their stored orientation when timed metadata that depends on it is carried.
    FrameOrientation orientation(const std::vector<MovieTrack>& sourceTracks) const;
};

} // namespace shrinkwell
