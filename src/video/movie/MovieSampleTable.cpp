/*
 * Turns the sample tables of the first video track into a flat list of file ranges and display
 * times. fromMovieBox checks the movie header and finds the track, editWindow converts its edit
 * list to media ticks, and table combines sizes, chunk offsets and chunk map into positions before
 * it adds the times. The edit is applied last, because samples are matched to table entries by
 * their index and dropping one earlier would shift the rest. Structures it cannot represent
 * exactly end in a ReadError instead of a partial table.
 */
#include "video/movie/MovieSampleTable.h"

#include <cmath>
#include <limits>
#include <unordered_map>

namespace shrinkwell {

namespace {

using namespace MovieStructure;
using Table = MovieSampleTable;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

// Callers rely on this not returning: the code after a failed check reads the very bytes that the
// check covers.
[[noreturn]] void unsupported(std::string detail) { throw Table::ReadError(std::move(detail)); }

// Both values are in media ticks; without a length the window runs to the end of the track.
struct EditWindow {
    std::int64_t start = 0;
    std::optional<std::int64_t> length;
};

// Serves mvhd and mdhd, which both start with version and flags and two dates. The dates take 8
// bytes each in version 1 and 4 in version 0, which puts the timescale at 4 + 16 = 20 or 4 + 8 =
// 12.
std::optional<std::int64_t> headerTimescale(ByteView fullBox) {
    if (fullBox.empty()) return std::nullopt;
    std::size_t at = fullBox[0] == 1 ? 20 : 12;
    if (fullBox.size() < at + 4) return std::nullopt;
    return uint32(fullBox, at);
}

// No edit list means no window, so the whole track counts. movieTimescale must not be 0, which
// fromMovieBox has checked, since it is a divisor here.
std::optional<EditWindow> editWindow(const std::optional<Box>& edts, std::int64_t movieTimescale,
                                     std::int64_t mediaTimescale) {
    if (!edts) return std::nullopt;
    auto elst = firstChild(edts->payload, "elst");
    if (!elst) return std::nullopt;
    ByteView p = elst->payload;
    if (p.size() < 8) unsupported("short edit list");
    bool v1 = p[0] == 1;
    std::uint32_t count = uint32(p, 4);
    if (count != 1) unsupported(std::to_string(count) + " edits");
    if (p.size() < (v1 ? 28u : 20u)) unsupported("short edit list");
    std::uint64_t segmentDuration = v1 ? uint64(p, 8) : uint32(p, 8);
    std::int64_t mediaTime = v1 ? std::int64_t(uint64(p, 16)) : std::int64_t(std::int32_t(uint32(p, 12)));
    std::uint32_t rate = uint32(p, v1 ? 24 : 16);
    // A media time of -1 marks an empty edit, and 0x10000 is normal speed in 16.16 fixed point;
    // only a plain cut can be expressed as a window.
    if (mediaTime < 0 || rate != 0x10000) unsupported("empty or scaled edit");
    if (segmentDuration == 0) return EditWindow{mediaTime, std::nullopt};
    // The segment's duration is in movie ticks: 1200 at a movie timescale of 600 is 2 seconds, or
    // 60000 ticks at a media timescale of 30000.
    double length = std::round(double(mediaTimescale) * double(segmentDuration) / double(movieTimescale));
    // Checked before the cast, which is undefined for a double beyond the integer's range.
    if (!(length < 0x1p62)) unsupported("edit length");
    auto window = EditWindow{mediaTime, std::int64_t(length)};
    // table adds start and length, so their sum must fit in 64 bits.
    if (*window.length > int64Max - window.start) unsupported("edit window beyond the time range");
    return window;
}

Table table(ByteView stbl, std::int64_t mediaTimescale, const std::optional<EditWindow>& edit,
            std::uint64_t fileSize) {
    std::unordered_map<std::string, ByteView> boxes;
    // When a type occurs twice, the first box wins.
    for (const auto& box : children(stbl)) boxes.try_emplace(box.type, box.payload);
    auto find = [&](const char* type) -> std::optional<ByteView> {
        auto it = boxes.find(type);
        if (it == boxes.end()) return std::nullopt;
        return it->second;
    };

    Table result;
    result.timescale = mediaTimescale;

    // Sample entry and the length prefix of NAL units.
    {
        auto stsd = find("stsd");
        if (!stsd || stsd->size() < 9) unsupported("not an HEVC track");
        auto entries = children(stsd->subspan(8));
        if (entries.empty() || entries.front().payload.size() <= 78) unsupported("not an HEVC track");
        const auto& entry = entries.front();
        auto configs = children(entry.payload.subspan(78));
        auto config = [&](const char* type) -> std::optional<ByteView> {
            for (const auto& c : configs)
                if (c.type == type) return c.payload;
            return std::nullopt;
        };
        const std::string& t = entry.type;
        if (t == "hvc1" || t == "hev1" || t == "dvh1" || t == "dvhe") {
            auto hvcC = config("hvcC");
            if (!hvcC || hvcC->size() < 22) unsupported("not an HEVC track");
            // The low two bits hold the length size minus one: a byte ending in binary 11 gives
            // 4-byte prefixes.
            result.nalLengthSize = ((*hvcC)[21] & 3) + 1;
        } else if (t == "avc1" || t == "avc3") {
            auto avcC = config("avcC");
            if (!avcC || avcC->size() < 5) unsupported("not an HEVC track");
            result.nalLengthSize = ((*avcC)[4] & 3) + 1;
        } else {
            unsupported("not an HEVC track");
        }
    }

    // Sample sizes. Every sample must fit in the file, which also bounds a constant-size count.
    auto stsz = find("stsz");
    if (!stsz || stsz->size() < 12) unsupported("no sample sizes");
    const std::uint32_t sampleSize = uint32(*stsz, 4);
    const std::uint64_t n = uint32(*stsz, 8);
    if (n == 0) unsupported("sample sizes");
    if (n > MovieSampleTable::maxSamples) unsupported("more than " + std::to_string(MovieSampleTable::maxSamples) + " samples");
    // The division avoids a product: with 1000-byte samples, a file of 50,500 bytes can hold 50 of
    // them, and a count of 51 is refused.
    if (sampleSize != 0 && n > fileSize / sampleSize) unsupported("sample sizes");
    if (sampleSize == 0 && stsz->size() < 12 + 4 * n) unsupported("sample sizes");
    auto sizeOf = [&](std::uint64_t i) -> std::uint64_t { return sampleSize ? sampleSize : uint32(*stsz, 12 + 4 * i); };

    // Chunk offsets.
    std::vector<std::uint64_t> chunks;
    // The 32-bit offsets are preferred; co64 is read only when stco is missing or too short for
    // its count.
    if (auto stco = find("stco"); stco && stco->size() >= 8) {
        std::uint64_t count = uint32(*stco, 4);
        if (stco->size() < 8 + 4 * count) unsupported("chunk offsets");
        chunks.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) chunks.push_back(uint32(*stco, 8 + 4 * i));
    } else if (auto co64 = find("co64"); co64 && co64->size() >= 8) {
        std::uint64_t count = uint32(*co64, 4);
        if (co64->size() < 8 + 8 * count) unsupported("chunk offsets");
        chunks.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) chunks.push_back(uint64(*co64, 8 + 8 * i));
    }

    // Chunk map: places the samples in their chunks.
    auto stsc = find("stsc");
    if (chunks.empty() || !stsc || stsc->size() < 8) unsupported("no chunk map");
    const std::uint64_t entryCount = uint32(*stsc, 4);
    if (entryCount == 0 || stsc->size() < 8 + 12 * entryCount) unsupported("chunk map");
    std::vector<Table::Sample> samples(n);
    std::uint64_t placed = 0;
    // Each entry holds for a run of chunks, numbered from 1, up to the next entry's first chunk.
    // With 5 chunks and the entries (1, 3 samples) and (4, 2 samples), chunks 1-3 hold 9 samples
    // and chunks 4-5 hold 4.
    for (std::uint64_t k = 0; k < entryCount; ++k) {
        std::uint64_t first = uint32(*stsc, 8 + 12 * k);
        std::uint64_t perChunk = uint32(*stsc, 12 + 12 * k);
        std::uint64_t runEnd = k + 1 < entryCount ? std::uint64_t(uint32(*stsc, 8 + 12 * (k + 1))) - 1 : chunks.size();
        // A next entry starting at chunk 0 would wrap runEnd around. A run may be empty, with
        // runEnd one below first, but must not go backwards.
        if (first == 0 || (k + 1 < entryCount && uint32(*stsc, 8 + 12 * (k + 1)) == 0) || runEnd > chunks.size() ||
            runEnd + 1 < first)
            unsupported("chunk map");
        for (std::uint64_t chunk = first; chunk <= runEnd && placed < n; ++chunk) {
            std::uint64_t position = chunks[chunk - 1];
            for (std::uint64_t s = 0; s < perChunk && placed < n; ++s) {
                std::uint64_t size = sizeOf(placed);
                // Comparing with the space left avoids position + size, which could overflow for a
                // huge 64-bit offset.
                if (position > fileSize || size > fileSize - position) unsupported("sample data beyond the end of the file");
                samples[placed].offset = std::int64_t(position);
                samples[placed].size = std::int64_t(size);
                position += size;
                ++placed;
            }
        }
    }
    if (placed < n) unsupported("chunk map covers " + std::to_string(placed) + " of " + std::to_string(n) + " samples");

    // Decoding times.
    auto stts = find("stts");
    if (!stts || stts->size() < 8) unsupported("no decoding times");
    {
        std::uint64_t m = uint32(*stts, 4);
        if (stts->size() < 8 + 8 * m) unsupported("decoding times");
        std::int64_t time = 0;
        std::uint64_t given = 0;
        // Entries are run lengths: a count of 3 with delta 1001 gives the times 0, 1001 and 2002.
        // Surplus entries are ignored, but too few are an error, since a sample without a time
        // cannot be placed.
        for (std::uint64_t k = 0; k < m && given < n; ++k) {
            std::uint64_t count = uint32(*stts, 8 + 8 * k);
            std::int64_t delta = uint32(*stts, 12 + 8 * k);
            // At most maxSamples deltas below 2^32 each: the sum stays far inside 64 bits.
            for (std::uint64_t s = 0; s < count && given < n; ++s) {
                samples[given++].presentation = time;
                time += delta;
            }
        }
        if (given < n)
            unsupported("decoding times cover " + std::to_string(given) + " of " + std::to_string(n) + " samples");
    }

    // Composition offsets, added to the decoding times.
    if (auto ctts = find("ctts"); ctts && ctts->size() >= 8) {
        std::uint64_t m = uint32(*ctts, 4);
        if (ctts->size() < 8 + 8 * m) unsupported("composition offsets");
        std::uint64_t given = 0;
        // Unlike the decoding times, these may run out early: the remaining samples keep their
        // decoding time as display time.
        for (std::uint64_t k = 0; k < m && given < n; ++k) {
            std::uint64_t count = uint32(*ctts, 8 + 8 * k);
            // Read as signed in either box version, so a frame may be shown before its decoding
            // time.
            std::int64_t offset = std::int32_t(uint32(*ctts, 12 + 8 * k));
            for (std::uint64_t s = 0; s < count && given < n; ++s) {
                samples[given++].presentation += offset;
            }
        }
    }

    if (edit) {
        bool before = false, after = false, exact = false;
        for (const auto& s : samples) {
            before |= s.presentation < edit->start;
            after |= s.presentation > edit->start;
            exact |= s.presentation == edit->start;
        }
        // Set when the window opens in the middle of a frame: with samples at 0, 1000 and 2000 and
        // a start of 1500, the frame at 1000 is still showing but is dropped below. With a start
        // of 1000 it stays 0.
        result.partialSamples = (before && after && !exact) ? 1 : 0;
        std::erase_if(samples, [&](const Table::Sample& s) {
            // The window is half-open: a sample exactly at its end is left out. The test uses
            // display times, while the survivors stay in decode order.
            return s.presentation < edit->start || (edit->length && s.presentation >= edit->start + *edit->length);
        });
        for (auto& s : samples) s.presentation -= edit->start;
    }
    result.samples = std::move(samples);
    return result;
}

} // namespace

// The base is initialized before the member, so the message is built before detail is moved from.
MovieSampleTable::ReadError::ReadError(std::string detail)
    : Error("Unsupported movie structure: " + detail), detail_(std::move(detail)) {}

MovieSampleTable MovieSampleTable::video(const std::filesystem::path& file) {
    auto box = movieBox(file);
    return fromMovieBox(box.payload, box.fileSize);
}

MovieSampleTable MovieSampleTable::fromMovieBox(ByteView moov, std::uint64_t fileSize) {
    auto boxes = children(moov);
    std::optional<Box> mvhd;
    // All top-level boxes are looked at before a track is read, because mvex may come after the
    // tracks and would mean that samples also lie in fragments.
    for (const auto& box : boxes) {
        if (box.type == "mvex") unsupported("fragmented movie");
        if (box.type == "mvhd" && !mvhd) mvhd = box;
    }
    auto movieTimescale = mvhd ? headerTimescale(mvhd->payload) : std::nullopt;
    if (!movieTimescale || *movieTimescale == 0) unsupported("no movie header");

    for (const auto& trak : boxes) {
        if (trak.type != "trak") continue;
        auto mdia = firstChild(trak.payload, "mdia");
        if (!mdia) continue;
        auto hdlr = firstChild(mdia->payload, "hdlr");
        // The handler type follows 8 bytes of version, flags and a reserved field, so 12 bytes are
        // needed to read it.
        if (!hdlr || hdlr->payload.size() < 12 || fourCC(hdlr->payload, 8) != "vide") continue;

        auto mdhd = firstChild(mdia->payload, "mdhd");
        auto mediaTimescale = mdhd ? headerTimescale(mdhd->payload) : std::nullopt;
        // From here on the track is settled: if it is incomplete the movie is refused, and no
        // later video track is tried.
        if (!mediaTimescale || *mediaTimescale < 1) unsupported("incomplete video track");
        auto minf = firstChild(mdia->payload, "minf");
        auto stbl = minf ? firstChild(minf->payload, "stbl") : std::nullopt;
        if (!stbl) unsupported("incomplete video track");
        auto edit = editWindow(firstChild(trak.payload, "edts"), *movieTimescale, *mediaTimescale);
        return table(stbl->payload, *mediaTimescale, edit, fileSize);
    }
    unsupported("no video track");
}

} // namespace shrinkwell
