#pragma once
// The fields the movie, track and media headers share, read and written in either width, and the
// tick arithmetic of time scales.
#include "platform/mp4/BoxBuilder.h"
#include "platform/mp4/MovieStructure.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace shrinkwell::MovieAssembler {

inline constexpr std::uint64_t uint32Max = 0xFFFFFFFFu;

// `value` ticks of time scale `from` in time scale `to`, rounded to the nearest tick.
std::uint64_t rescale(std::uint64_t value, std::uint64_t from, std::uint64_t to);

// The fields shared by the movie, track and media headers: two dates, the fields between them
// and the duration (a time scale, or a track id and a reserved word), the duration, and the rest.
struct HeaderFields {
    std::uint32_t flags = 0;
    std::uint64_t created = 0, modified = 0;
    std::vector<std::uint8_t> middle;
    std::uint64_t duration = 0;
    std::vector<std::uint8_t> rest;
};

// The fields of a header box's payload with `middleSize` bytes between the dates and the duration;
// nothing when it is too short.
std::optional<HeaderFields> parseHeader(ByteView p, std::size_t middleSize);
// Writes the header box, in the 64-bit form only when a field needs it.
void writeHeader(BoxBuilder& b, std::string_view type, const HeaderFields& h);
// Overwrites the big-endian 32-bit field at `at`.
void setUint32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v);

} // namespace shrinkwell::MovieAssembler
