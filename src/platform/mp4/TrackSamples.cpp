/*
 * Turns the compact tables of a sample table box into one record per sample. read() works in a
 * fixed order: sizes come first because they set the sample count, then chunk offsets and the
 * chunk map place each sample's bytes, then durations, composition offsets and sync marks are
 * filled in by index. Sizes, placement and durations are required and throw when unusable; the
 * last two tables are optional. decodeTimes() and totalDuration() add up the durations as they
 * stand.
 */
#include "platform/mp4/TrackSamples.h"

#include <unordered_map>

namespace shrinkwell {

namespace {

using namespace MovieStructure;

struct Tables {
    std::unordered_map<std::string, ByteView> boxes;
    std::optional<ByteView> find(const char* type) const {
        auto it = boxes.find(type);
        if (it == boxes.end()) return std::nullopt;
        return it->second;
    }
};

// The entry count of a full box whose entries of `entrySize` bytes follow it, checked against its size.
std::optional<std::uint64_t> entries(const std::optional<ByteView>& box, std::size_t header, std::size_t entrySize) {
    if (!box || box->size() < header) return std::nullopt;
    // The count sits in the last four header bytes. A 32-byte box with an 8-byte header and
    // 12-byte entries has room for (32 - 8) / 12 = 2, so a count of 3 is refused.
    std::uint64_t count = uint32(*box, header - 4);
    if ((box->size() - header) / entrySize < count) return std::nullopt;
    return count;
}

} // namespace

TrackSamples TrackSamples::read(ByteView stbl, std::uint64_t fileSize, const std::string& what) {
    auto damaged = [&](const std::string& detail) {
        return Error("The sample table of " + what + " is damaged (" + detail + "); the movie was not written.");
    };
    Tables t;
    // The first box of a type wins; try_emplace ignores later ones.
    for (const auto& box : children(stbl)) t.boxes.try_emplace(box.type, box.payload);

    TrackSamples result;
    auto& samples = result.samples;

    // Sizes.
    std::uint64_t count = 0;
    if (auto stsz = t.find("stsz")) {
        if (stsz->size() < 12) throw damaged("sample sizes");
        std::uint32_t constant = uint32(*stsz, 4);
        count = uint32(*stsz, 8);
        // Must come before the resize: with a constant size no table backs the count, so a tiny
        // box could claim billions of samples.
        if (count > maxSamples) throw damaged("too many samples");
        if (constant == 0 && (stsz->size() - 12) / 4 < count) throw damaged("sample sizes");
        samples.resize(count);
        for (std::uint64_t i = 0; i < count; ++i) samples[i].size = constant ? constant : uint32(*stsz, 12 + 4 * i);
    } else if (auto stz2 = t.find("stz2")) {
        if (stz2->size() < 12) throw damaged("sample sizes");
        unsigned bits = (*stz2)[7];
        count = uint32(*stz2, 8);
        if (count > maxSamples || (bits != 4 && bits != 8 && bits != 16)) throw damaged("sample sizes");
        if ((stz2->size() - 12) * 8 / bits < count) throw damaged("sample sizes");
        samples.resize(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            ByteView p = stz2->subspan(12);
            // Four-bit sizes are stored high half first: byte 0xA5 gives 10, then 5.
            std::uint32_t v = bits == 16 ? (std::uint32_t(p[2 * i]) << 8 | p[2 * i + 1])
                              : bits == 8 ? p[i]
                                          : ((p[i / 2] >> ((i % 2) ? 0 : 4)) & 0xF);
            samples[i].size = v;
        }
    } else {
        throw damaged("no sample sizes");
    }
    // A track without samples is valid and needs none of the tables below, so their absence is not
    // an error here.
    if (count == 0) return result;

    // Chunk offsets.
    std::vector<std::uint64_t> chunks;
    if (auto n = entries(t.find("stco"), 8, 4)) {
        auto stco = *t.find("stco");
        chunks.resize(*n);
        for (std::uint64_t i = 0; i < *n; ++i) chunks[i] = uint32(stco, 8 + 4 * i);
    } else if (auto n64 = entries(t.find("co64"), 8, 8)) {
        auto co64 = *t.find("co64");
        chunks.resize(*n64);
        for (std::uint64_t i = 0; i < *n64; ++i) chunks[i] = uint64(co64, 8 + 8 * i);
    } else {
        throw damaged("no chunk offsets");
    }

    // Chunk map.
    auto stscCount = entries(t.find("stsc"), 8, 12);
    if (!stscCount || *stscCount == 0 || chunks.empty()) throw damaged("no chunk map");
    auto stsc = *t.find("stsc");
    std::uint64_t placed = 0;
    for (std::uint64_t k = 0; k < *stscCount && placed < count; ++k) {
        std::uint64_t first = uint32(stsc, 8 + 12 * k);
        std::uint64_t perChunk = uint32(stsc, 12 + 12 * k);
        std::uint32_t description = uint32(stsc, 16 + 12 * k);
        // An entry holds until the chunk before the next entry's first, the last one through the
        // final chunk. With 5 chunks, entries (1, 3 samples) and (4, 2 samples) give 3 * 3 + 2 * 2
        // = 13 places.
        std::uint64_t next = k + 1 < *stscCount ? uint32(stsc, 8 + 12 * (k + 1)) : chunks.size() + 1;
        // Chunk numbers are 1-based, and this keeps chunks[chunk - 1] in range. Equal neighbours
        // pass and cover no chunk.
        if (first == 0 || next < first || next > chunks.size() + 1) throw damaged("chunk map");
        for (std::uint64_t chunk = first; chunk < next && placed < count; ++chunk) {
            std::uint64_t position = chunks[chunk - 1];
            for (std::uint64_t s = 0; s < perChunk && placed < count; ++s) {
                auto& sample = samples[placed++];
                // Subtracting avoids the wraparound that position + size could suffer with 64-bit
                // offsets. In a 1000-byte file, 100 bytes at 900 fit and 101 do not.
                if (position > fileSize || sample.size > fileSize - position)
                    throw damaged("sample data beyond the end of the file");
                sample.offset = position;
                sample.description = description;
                position += sample.size;
            }
        }
    }
    if (placed < count) throw damaged("the chunk map places " + std::to_string(placed) + " of " + std::to_string(count) + " samples");

    // Durations; a table that ends early leaves the last samples at the last duration given.
    auto sttsCount = entries(t.find("stts"), 8, 8);
    if (!sttsCount) throw damaged("no decoding times");
    {
        auto stts = *t.find("stts");
        std::uint64_t given = 0;
        // Stays 0 when the table has no entries, which gives every sample a duration of 0.
        std::uint32_t last = 0;
        for (std::uint64_t k = 0; k < *sttsCount && given < count; ++k) {
            std::uint64_t n = uint32(stts, 8 + 8 * k);
            last = uint32(stts, 12 + 8 * k);
            for (std::uint64_t s = 0; s < n && given < count; ++s) samples[given++].duration = last;
        }
        while (given < count) samples[given++].duration = last;
    }

    if (auto cttsCount = entries(t.find("ctts"), 8, 8)) {
        auto ctts = *t.find("ctts");
        result.hasCompositionOffsets = true;
        std::uint64_t given = 0;
        for (std::uint64_t k = 0; k < *cttsCount && given < count; ++k) {
            std::uint64_t n = uint32(ctts, 8 + 8 * k);
            // Read as signed whatever the box version, so 0xFFFFFFF6 is -10. Samples past the
            // table's end keep 0.
            auto offset = std::int32_t(uint32(ctts, 12 + 8 * k));
            for (std::uint64_t s = 0; s < n && given < count; ++s) samples[given++].compositionOffset = offset;
        }
    }

    if (auto stssCount = entries(t.find("stss"), 8, 4)) {
        auto stss = *t.find("stss");
        result.hasSyncTable = true;
        // Samples start out as sync, which is right only without this table. Once it exists, just
        // the listed ones count, and numbers outside 1 to count are skipped.
        for (auto& s : samples) s.sync = false;
        for (std::uint64_t k = 0; k < *stssCount; ++k) {
            std::uint64_t number = uint32(stss, 8 + 4 * k);
            if (number >= 1 && number <= count) samples[number - 1].sync = true;
        }
    }
    return result;
}

// Each time is the sum of the durations before it: 10, 10, 20 gives 0, 10, 20. Times restart at 0
// for the samples now held, so after a cut they no longer match the source's.
std::vector<std::uint64_t> TrackSamples::decodeTimes() const {
    std::vector<std::uint64_t> times;
    times.reserve(samples.size());
    std::uint64_t time = 0;
    for (const auto& s : samples) {
        times.push_back(time);
        time += s.duration;
    }
    return times;
}

std::uint64_t TrackSamples::totalDuration() const {
    std::uint64_t total = 0;
    for (const auto& s : samples) total += s.duration;
    return total;
}

} // namespace shrinkwell
