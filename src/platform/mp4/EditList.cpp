/*
 * Reads edit lists into entries, shortens or rescales them and writes them back. Durations change
 * with the movie's time scale, while media times count the media's own ticks and stay as they are.
 */
#include "platform/mp4/EditList.h"

#include "platform/mp4/HeaderFields.h"

#include <limits>

namespace shrinkwell::MovieAssembler {

using namespace MovieStructure;

std::optional<std::vector<Edit>> readEdits(ByteView edts) {
    auto elst = firstChild(edts, "elst");
    if (!elst || elst->payload.size() < 8) return std::nullopt;
    ByteView p = elst->payload;
    bool v1 = p[0] == 1;
    std::size_t entrySize = v1 ? 20 : 12;
    std::uint64_t count = uint32(p, 4);
    // Dividing the bytes at hand avoids a product that a huge count could overflow: 32 payload
    // bytes hold two 12-byte entries.
    if ((p.size() - 8) / entrySize < count) return std::nullopt;
    std::vector<Edit> edits;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::size_t at = 8 + i * entrySize;
        // The narrow media time goes through a signed 32-bit value, so 0xFFFFFFFF reads as -1 and
        // not as 4294967295.
        edits.push_back({v1 ? uint64(p, at) : uint32(p, at),
                         v1 ? std::int64_t(uint64(p, at + 8)) : std::int64_t(std::int32_t(uint32(p, at + 4))),
                         uint32(p, at + (v1 ? 16 : 8))});
    }
    return edits;
}

std::uint64_t writeEditList(BoxBuilder& b, const std::vector<Edit>& edits) {
    bool wide = false;
    std::uint64_t total = 0;
    for (const auto& e : edits) {
        // The version holds for the whole box, so one entry that needs 64 bits widens them all.
        wide |= e.duration > uint32Max || e.mediaTime > std::numeric_limits<std::int32_t>::max() ||
                e.mediaTime < std::numeric_limits<std::int32_t>::min();
        total += e.duration;
    }
    auto start = b.open("edts");
    auto list = b.openFull("elst", wide ? 1 : 0);
    b.u32(std::uint32_t(edits.size()));
    for (const auto& e : edits) {
        wide ? b.u64(e.duration) : b.u32(std::uint32_t(e.duration));
        wide ? b.u64(std::uint64_t(e.mediaTime)) : b.u32(std::uint32_t(e.mediaTime));
        b.u32(e.rate);
    }
    b.close(list);
    b.close(start);
    return total;
}


std::optional<std::uint64_t> writeEdits(BoxBuilder& b, ByteView edts, std::uint32_t from, std::uint32_t to) {
    auto edits = readEdits(edts);
    if (!edits) return std::nullopt;
    // Each entry is rounded by itself, so the total can drift by a few ticks from the rescaled
    // sum.
    for (auto& e : *edits) e.duration = rescale(e.duration, from, to);
    return writeEditList(b, *edits);
}

std::vector<Edit> endedAt(std::vector<Edit> edits, std::uint64_t limit) {
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // With edits of 100 and 50 and a limit of 120 the second is cut to 20; with a limit of 100
        // it is dropped.
        if (at + edits[i].duration > limit) {
            edits[i].duration = limit - at;
            edits.resize(edits[i].duration > 0 ? i + 1 : i);
            break;
        }
        at += edits[i].duration;
    }
    return edits;
}

} // namespace shrinkwell::MovieAssembler
