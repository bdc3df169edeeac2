#pragma once
// One video frame as the Dolby Vision comparison sees it.
#include <cstdint>
#include <string>

namespace shrinkwell {

struct DolbyVisionFrame {
    std::int64_t pts = 0; // ticks of the file's time base
    bool hasRPU = false;
    std::string digest; // SHA-256 of the frame's Dolby Vision lines; of no input when it has none

    bool operator==(const DolbyVisionFrame&) const = default;
};

} // namespace shrinkwell
