#pragma once
// Gives every frame of an x265 copy the Dolby Vision RPU of the original frame shown at the same
// time. The encoder of this system writes no RPUs itself, so they are taken over as stored, byte
// for byte; the copy then carries the original's metadata frame by frame.
#include "platform/mp4/MovieStructure.h"
#include "video/dolbyvision/TimeBase.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>

namespace shrinkwell::DolbyVisionRPUCarrier {

struct Result {
    std::size_t frames = 0;      // video frames of the copy
    std::size_t framesWithRPU = 0;
};

// Writes `destination` with every track of `encoded`, each video frame followed by the RPU NAL
// unit of the original frame at its presentation time. After a frame-rate cut (`retimedTo`
// frames per second) a copy frame takes the nearest original frame at or after its time, else
// the nearest before it, within half a copy frame plus a tick. A frame without such an original
// frame, or whose original frame has no RPU, stays without one. The original's ambient viewing
// environment ("amve") goes into the copy's sample entry. Throws the sample tables' and the
// assembler's errors; no partial file stays at `destination`.
Result carry(const std::filesystem::path& source, const std::filesystem::path& encoded,
             const std::filesystem::path& destination, std::optional<double> retimedTo, std::stop_token token);

// The index into `sourceTimes` (seconds, ascending) of the original frame for a copy frame at
// `time`: the one within `tolerance` of it, else, when `window` is given, the nearest at or after
// it, then the nearest before it, within the window.
std::optional<std::size_t> matchingFrame(const std::vector<double>& sourceTimes, double time, double tolerance,
                                         std::optional<double> window);

} // namespace shrinkwell::DolbyVisionRPUCarrier
