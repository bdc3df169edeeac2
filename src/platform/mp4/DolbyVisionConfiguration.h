#pragma once
// The Dolby Vision configuration record of a profile 8.4 stream (HLG base layer, compatibility
// id 4) and the checks that decide whether a track may declare it.
#include <cstdint>
#include <span>
#include <vector>

namespace shrinkwell::DolbyVisionConfiguration {

// The Dolby Vision level for a picture width and pixel rate (pixels per second): the first level
// whose limits hold both; 13 beyond every limit.
int level(std::uint32_t width, double pixelsPerSecond);

// The 24-byte "dvvC" record: version 1.0, profile 8, the level, RPU and base layer present, no
// enhancement layer, compatibility id 4.
std::vector<std::uint8_t> profile8HLG(int level);

// Whether a length-prefixed HEVC sample holds a Dolby Vision RPU (NAL unit type 62).
bool carriesRPU(std::span<const std::uint8_t> sample, int nalLengthSize);

} // namespace shrinkwell::DolbyVisionConfiguration
