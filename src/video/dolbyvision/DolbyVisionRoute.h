#pragma once
// The software route of a video whose Dolby Vision 8.4 layer survives the re-encode: x265 encodes
// the HLG picture again, the original's RPUs go into the copy's frames, MP4Box (or our own
// assembler) adds the timed metadata and the Dolby Vision configuration, and the copy is
// validated with the Dolby Vision checks before it takes the output's place.
#include "video/transcode/Transcoder.h"

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct DolbyVisionRoute {
    const Transcoder& transcoder;

    // The whole ffmpeg command line (without the program) that encodes `source` into `encoded`.
    // FFmpeg 5.1's libx265 writes no RPUs and knows no "demux" encoder time base, so the RPUs are
    // carried afterwards and an unreadable probed time base becomes "-1" (the source stream's).
    std::vector<std::string> arguments(const std::filesystem::path& source, const std::filesystem::path& encoded,
                                       const ProbeResult& info) const;
    // The "-x265-params" value: VBV limits that grow with the picture up to four times Full HD, and
    // no option text in the stream.
    static std::string x265Parameters(int width, int height);

    // Runs the route and hands the report to Transcoder::finish. Its work folder
    // "Shrinkwell-DV-<UUID>" lies beside `temporary` and is gone when it returns or throws.
    ValidationReport transcode(const std::filesystem::path& source, const std::filesystem::path& output,
                               const std::filesystem::path& temporary, const ProbeResult& info,
                               const TranscodeProgressHandler& onProgress, std::stop_token token) const;
};

} // namespace shrinkwell
