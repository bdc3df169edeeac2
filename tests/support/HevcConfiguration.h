#pragma once
// What the HEVC configuration ("hvcC") of a movie's video holds.
#include "platform/media/MovieReader.h"

#include <filesystem>
#include <vector>

namespace shrinkwell::test {

// The NAL unit type of each unit in the first video track's configuration, in order: {32, 33, 34}
// is one VPS, SPS and PPS alone; 39 is a message, such as an encoder's option text. Empty when the
// track has no such configuration.
inline std::vector<int> configurationUnits(const std::filesystem::path& movie) {
    const auto reader = media::MovieReader::open(movie);
    for (const auto& t : reader.tracks()) {
        if (t.type != AVMEDIA_TYPE_VIDEO) continue;
        const std::uint8_t* c = t.parameters->extradata;
        const std::size_t size = std::size_t(t.parameters->extradata_size);
        if (!c || size < 23 || c[0] != 1) return {};
        std::vector<int> types;
        std::size_t at = 23;
        for (int array = 0; array < c[22] && at + 3 <= size; ++array) {
            const int type = c[at] & 0x3F, units = c[at + 1] << 8 | c[at + 2];
            at += 3;
            for (int unit = 0; unit < units && at + 2 <= size; ++unit) {
                types.push_back(type);
                at += 2 + std::size_t(c[at] << 8 | c[at + 1]);
            }
        }
        return types;
    }
    return {};
}

} // namespace shrinkwell::test
