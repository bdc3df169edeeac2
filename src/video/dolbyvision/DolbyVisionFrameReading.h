#pragma once
// The ffprobe reading of a file's Dolby Vision frames: ffprobe prints every frame's pts and side
// data, and the frame parser digests each frame's Dolby Vision sections as they arrive. Used when
// the container reading of either file of a pair fails.
#include "video/dolbyvision/DolbyVisionFrameParser.h"
#include "video/dolbyvision/TimeBase.h"
#include "video/transcode/Transcoder.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::DolbyVisionFrameReading {

// Runs ffprobe through the transcoder's governed runner and reports "<label> NN%" every 30 timed
// frames when `duration` is known. Throws ToolError failed ("ffprobe") for a non-zero exit, and
// the runner's ShellError or CancelledError.
DolbyVisionFrameParser::Result readDolbyVisionFrames(const Transcoder& transcoder, const std::filesystem::path& file,
                                                     TimeBase timeBase, std::optional<Seconds> duration,
                                                     const std::string& label,
                                                     const TranscodeProgressHandler& onProgress,
                                                     std::stop_token token);

std::vector<std::string> arguments(const std::filesystem::path& file);

} // namespace shrinkwell::DolbyVisionFrameReading
