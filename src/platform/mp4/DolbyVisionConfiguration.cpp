/*
 * Picks a level from a table, packs the configuration record and searches samples for an RPU. The
 * functions share no state and do not call one another.
 */
#include "platform/mp4/DolbyVisionConfiguration.h"

#include <array>

namespace shrinkwell::DolbyVisionConfiguration {

namespace {

struct Level {
    int id;
    double maxPixelsPerSecond;
    std::uint32_t maxWidth;
};

constexpr std::array<Level, 13> levels{{
    {1, 22118400, 1280},    {2, 27648000, 1280},    {3, 49766400, 1920},     {4, 62208000, 2560},
    {5, 124416000, 3840},   {6, 199065600, 3840},   {7, 248832000, 3840},    {8, 398131200, 3840},
    {9, 497664000, 3840},   {10, 995328000, 3840},  {11, 995328000, 7680},   {12, 1990656000, 7680},
    {13, 3981312000, 7680},
}};

} // namespace

int level(std::uint32_t width, double pixelsPerSecond) {
    // The limits are inclusive and the table runs upwards, so the first match is the lowest level:
    // 3840 wide at 248832000 pixels per second gives 7.
    for (const auto& l : levels)
        if (width <= l.maxWidth && pixelsPerSecond <= l.maxPixelsPerSecond) return l.id;
    return 13;
}

std::vector<std::uint8_t> profile8HLG(int level) {
    constexpr unsigned profile = 8, rpu = 1, enhancement = 0, base = 1, compatibility = 4;
    // Level 7 gives 0x103D, stored as the bytes 0x10 and 0x3D.
    unsigned bits = profile << 9 | unsigned(level & 0x3F) << 3 | rpu << 2 | enhancement << 1 | base;
    std::vector<std::uint8_t> record(24, 0);
    record[0] = 1; // version 1.0
    record[2] = std::uint8_t(bits >> 8);
    record[3] = std::uint8_t(bits);
    record[4] = std::uint8_t(compatibility << 4);
    return record;
}

bool carriesRPU(std::span<const std::uint8_t> sample, int nalLengthSize) {
    std::size_t at = 0;
    while (sample.size() - at > std::size_t(nalLengthSize)) {
        std::uint64_t length = 0;
        for (int i = 0; i < nalLengthSize; ++i) length = length << 8 | sample[at + i];
        at += nalLengthSize;
        // A zero length or one that runs past the sample ends the search; this also keeps `at`
        // within the sample, so the subtractions cannot wrap.
        if (length == 0 || length > sample.size() - at) return false;
        // The type is the six bits below the top bit: a first byte of 0x7C gives 62.
        if (((sample[at] >> 1) & 0x3F) == 62) return true;
        at += length;
    }
    return false;
}

} // namespace shrinkwell::DolbyVisionConfiguration
