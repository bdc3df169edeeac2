/*
 * Takes header boxes apart and writes them again, so a caller can change dates or duration while
 * the other bytes travel along in `middle` and `rest`. The width is chosen from the values at
 * writing, whatever form was read.
 */
#include "platform/mp4/HeaderFields.h"

#include <limits>

namespace shrinkwell::MovieAssembler {

using namespace MovieStructure;

std::uint64_t rescale(std::uint64_t value, std::uint64_t from, std::uint64_t to) {
    if (from == 0) return value;
    // The product needs up to 128 bits, and adding half of `from` rounds to the nearest: 1001
    // ticks at 30000 become 20 at 600. A result beyond 64 bits is held at the maximum.
    unsigned __int128 scaled = (static_cast<unsigned __int128>(value) * to + from / 2) / from;
    return scaled > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                               : std::uint64_t(scaled);
}

std::optional<HeaderFields> parseHeader(ByteView p, std::size_t middleSize) {
    if (p.size() < 4) return std::nullopt;
    bool v1 = p[0] == 1;
    std::size_t width = v1 ? 8 : 4;
    // With 4 middle bytes the rest starts at 20 in the narrow form and at 32 in the wide one.
    std::size_t restAt = 4 + 2 * width + middleSize + width;
    if (p.size() < restAt) return std::nullopt;
    HeaderFields h;
    h.flags = uint32(p, 0) & 0xFFFFFF;
    auto field = [&](std::size_t at) { return v1 ? uint64(p, at) : std::uint64_t(uint32(p, at)); };
    h.created = field(4);
    h.modified = field(4 + width);
    h.middle.assign(p.begin() + 4 + 2 * width, p.begin() + 4 + 2 * width + middleSize);
    std::uint64_t duration = field(4 + 2 * width + middleSize);
    // An unknown duration (all ones) stays unknown in either width.
    h.duration = (!v1 && duration == uint32Max) ? std::numeric_limits<std::uint64_t>::max() : duration;
    h.rest.assign(p.begin() + restAt, p.end());
    return h;
}

void writeHeader(BoxBuilder& b, std::string_view type, const HeaderFields& h) {
    // An unknown duration is held as 64 one-bits, so it selects the wide form.
    bool v1 = h.created > uint32Max || h.modified > uint32Max || h.duration > uint32Max;
    auto start = b.openFull(type, v1 ? 1 : 0, h.flags);
    auto field = [&](std::uint64_t v) { v1 ? b.u64(v) : b.u32(std::uint32_t(v)); };
    field(h.created);
    field(h.modified);
    b.append(h.middle);
    field(h.duration);
    b.append(h.rest);
    b.close(start);
}

void setUint32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

} // namespace shrinkwell::MovieAssembler
