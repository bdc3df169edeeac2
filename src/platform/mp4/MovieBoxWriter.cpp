/*
 * Turns track plans into the bytes of a moov box, held in memory. movieBox writes the tracks into
 * a side buffer first, because the movie header in front of them needs the longest duration and
 * the highest track id. For each track, the source's trak is walked box by box down to stbl: most
 * boxes are copied, while edits, references, headers and sample tables go through their own
 * writers. Chunk tables are rebuilt from the plan each time, and timing tables only for a cut, so
 * the plan's sizes and chunks must be final before movieBox runs.
 */
#include "platform/mp4/MovieBoxWriter.h"

#include "platform/mp4/DolbyVisionConfiguration.h"
#include "platform/mp4/HeaderFields.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shrinkwell::MovieAssembler {

using namespace MovieStructure;

namespace {

// With no Dolby Vision change and no additions, or with a payload too short for its 8 leading
// bytes, the box is copied byte for byte. Otherwise each HEVC entry is rebuilt from its fixed
// fields and child boxes. `declare` is decided by writeSampleTable, which has counted the RPUs.
void writeSampleDescriptions(BoxBuilder& b, ByteView stsd, const TrackPlan& t, bool declare) {
    if ((t.dolbyVision == DolbyVision::asIs && t.entryAdditions.empty()) || stsd.size() < 8) {
        b.box("stsd", stsd);
        return;
    }
    int level = 0;
    if (declare) {
        auto first = children(stsd.subspan(8));
        std::uint32_t width = 0, height = 0;
        // Width and height are big-endian 16-bit values at bytes 24 and 26 of a visual sample
        // entry: bytes 0x0F 0x00 give 15 * 256 + 0 = 3840. Only the first entry is measured, and
        // its level serves every entry.
        if (!first.empty() && first.front().payload.size() >= 28) {
            width = (std::uint32_t(first.front().payload[24]) << 8) | first.front().payload[25];
            height = (std::uint32_t(first.front().payload[26]) << 8) | first.front().payload[27];
        }
        double seconds = double(t.samples.totalDuration()) / t.mediaTimescale;
        // Average frame rate: 300 samples lasting 6000 units at 600 units a second make 10
        // seconds, so 30 frames a second. An empty duration gives 0 rather than a division by
        // zero.
        double fps = seconds > 0 ? double(t.samples.samples.size()) / seconds : 0;
        level = DolbyVisionConfiguration::level(width, double(width) * height * fps);
    }
    auto start = b.open("stsd");
    // Version, flags and the entry count. The count stays right because every entry read below is
    // written back exactly once, changed or not.
    b.append(stsd.first(8));
    for (const auto& entry : children(stsd.subspan(8))) {
        bool hevc = entry.type == "hvc1" || entry.type == "hev1" || entry.type == "dvh1" || entry.type == "dvhe";
        // The fixed fields of a video entry take 78 bytes and child boxes start after them, so a
        // shorter entry has no place to add to and is copied.
        if (!hevc || entry.payload.size() < 78) {
            b.box(entry.type, entry.payload);
            continue;
        }
        // With Dolby Vision asked for, any configuration the track had is replaced: it may
        // describe another profile.
        auto e = b.open(entry.type);
        b.append(entry.payload.first(78));
        std::vector<std::string> present;
        for (const auto& c : children(entry.payload.subspan(78))) {
            present.push_back(c.type);
            if (t.dolbyVision == DolbyVision::asIs || (c.type != "dvcC" && c.type != "dvvC" && c.type != "dvwC"))
                b.box(c.type, c.payload);
        }
        for (const auto& [type, payload] : t.entryAdditions)
            if (std::find(present.begin(), present.end(), type) == present.end()) b.box(type, payload);
        if (declare) b.box("dvvC", DolbyVisionConfiguration::profile8HLG(level));
        b.close(e);
    }
    b.close(start);
}

// Rebuilds one timing table from the samples of a cut, since the source's table describes samples
// that are no longer there. The caller asks for a table only when the source had it, so a track
// without stss, where every sample is a sync sample, stays without one.
void writeTimingTables(BoxBuilder& b, const TrackSamples& ts, std::string_view type) {
    const auto& s = ts.samples;
    if (type == "stts") {
        // Equal neighbouring durations share one entry: 20, 20, 20, 30 becomes (3, 20), (1, 30).
        std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
        for (const auto& x : s)
            if (!runs.empty() && runs.back().second == x.duration) runs.back().first++;
            else runs.push_back({1, x.duration});
        auto start = b.openFull("stts", 0);
        b.u32(std::uint32_t(runs.size()));
        for (auto [n, d] : runs) b.u32(n), b.u32(d);
        b.close(start);
    } else if (type == "ctts") {
        std::vector<std::pair<std::uint32_t, std::int32_t>> runs;
        bool negative = false;
        for (const auto& x : s) {
            negative |= x.compositionOffset < 0;
            if (!runs.empty() && runs.back().second == x.compositionOffset) runs.back().first++;
            else runs.push_back({1, x.compositionOffset});
        }
        // Version 1 declares the offsets signed. One negative offset is enough to need it, as
        // version 0 readers would take -1 for 4294967295.
        auto start = b.openFull("ctts", negative ? 1 : 0);
        b.u32(std::uint32_t(runs.size()));
        for (auto [n, o] : runs) b.u32(n), b.u32(std::uint32_t(o));
        b.close(start);
    } else if (type == "stss") {
        auto start = b.openFull("stss", 0);
        std::uint32_t count = 0;
        // The count precedes the list, so sync samples are counted in a pass of their own. The
        // numbers written are 1-based: index 0 is sample 1.
        for (const auto& x : s) count += x.sync;
        b.u32(count);
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].sync) b.u32(std::uint32_t(i + 1));
        b.close(start);
    }
}

// Writes the three tables that locate samples: sizes, samples per chunk, and chunk offsets. They
// describe the new file's layout, so nothing is taken from the source's tables.
void writeChunkTables(BoxBuilder& b, const TrackPlan& t, const Options& options) {
    // One size for all samples when they agree: sound tracks hold many thousands of equal samples.
    bool constant = !t.sizes.empty() && t.sizes.front() != 0 &&
                    std::all_of(t.sizes.begin(), t.sizes.end(), [&](std::uint32_t s) { return s == t.sizes.front(); });
    auto stsz = b.openFull("stsz", 0);
    // A nonzero size here means no list follows; zero announces a list. Sizes 4, 4, 4 are written
    // as 4, 3 and sizes 4, 5 as 0, 2, 4, 5. That is why samples that are all of size zero still
    // need the list.
    b.u32(constant ? t.sizes.front() : 0);
    b.u32(std::uint32_t(t.sizes.size()));
    if (!constant)
        for (auto size : t.sizes) b.u32(size);
    b.close(stsz);

    auto stsc = b.openFull("stsc", 0);
    std::size_t countAt = b.size();
    b.u32(0);
    std::uint32_t entries = 0;
    for (std::size_t i = 0; i < t.chunks.size(); ++i) {
        const auto& c = t.chunks[i];
        // An entry holds until the next one begins, so a chunk like the one before it adds none.
        // Chunks of 10, 10 and 4 samples with description 1 give (1, 10, 1) and (3, 4, 1). The
        // number of entries is known only afterwards and is patched in.
        if (i > 0 && c.samples == t.chunks[i - 1].samples && c.description == t.chunks[i - 1].description) continue;
        b.u32(std::uint32_t(i + 1));
        b.u32(c.samples);
        b.u32(c.description);
        ++entries;
    }
    b.patch32(countAt, entries);
    b.close(stsc);

    // One far chunk makes the whole table 64-bit, since a table has a single width. The second
    // test keeps offsets from being truncated when the option is set above the 32-bit range.
    bool large = std::any_of(t.chunks.begin(), t.chunks.end(),
                             [&](const ChunkOut& c) { return c.offset >= options.largeOffsetsFrom || c.offset > uint32Max; });
    auto table = b.openFull(large ? "co64" : "stco", 0);
    b.u32(std::uint32_t(t.chunks.size()));
    for (const auto& c : t.chunks) large ? b.u64(c.offset) : b.u32(std::uint32_t(c.offset));
    b.close(table);
}

// Rebuilds stbl in the order of the source's boxes. Dolby Vision is declared only when the track
// is HEVC and the RPU count equals the sample count: with 297 of 300, the warning reports 3 frames
// without one and the entries get no configuration.
void writeSampleTable(BoxBuilder& b, const TrackPlan& t, const MovieContext& m) {
    bool declare = false;
    if (t.dolbyVision == DolbyVision::profile8HLG) {
        std::uint64_t count = t.samples.samples.size();
        declare = t.nalLengthSize > 0 && count > 0 && t.samplesWithRPU == count;
        if (!declare)
            m.warnings->push_back(t.nalLengthSize == 0
                                      ? "Dolby Vision was not declared for the " + t.name + ": it is not HEVC video."
                                      : "Dolby Vision was not declared for the " + t.name + ": " +
                                            std::to_string(count - t.samplesWithRPU) + " of " + std::to_string(count) +
                                            " frames carry no RPU.");
    }
    auto start = b.open("stbl");
    bool chunkTablesWritten = false;
    for (const auto& box : children(t.stbl)) {
        const std::string& type = box.type;
        if (type == "stsd") {
            writeSampleDescriptions(b, box.payload, t, declare);
        } else if (type == "stsz" || type == "stz2" || type == "stsc" || type == "stco" || type == "co64") {
            // The first of the size, chunk or offset boxes met brings all three new tables; the
            // others are skipped so none appears twice.
            if (!chunkTablesWritten) writeChunkTables(b, t, *m.options);
            chunkTablesWritten = true;
        } else if (type == "stts" || type == "ctts" || type == "stss") {
            if (t.cut) writeTimingTables(b, t.samples, type);
            else b.box(type, box.payload);
        } else if (!t.cut) {
            b.box(type, box.payload); // sample groups, dependencies: indexed by sample, so unchanged
        }
    }
    // Reached when the source's stbl had none of these boxes; the new track needs them all the
    // same.
    if (!chunkTablesWritten) writeChunkTables(b, t, *m.options);
    b.close(start);
}


// Duration in the media's time scale. A cut adds up its own samples, as does a track whose header
// holds the largest value, the mark for an unknown duration; otherwise the header is believed.
std::uint64_t mediaDuration(const TrackPlan& t) {
    if (t.cut) return t.samples.totalDuration();
    auto header = parseHeader(t.mdhd, 4);
    return header->duration == std::numeric_limits<std::uint64_t>::max() ? t.samples.totalDuration() : header->duration;
}

// Translates track ids and drops those without a new one: with 2 now numbered 1 and 5 absent, the
// list 2, 5 becomes 1. Lists left empty are omitted, and so is tref when no list remains.
void writeReferences(BoxBuilder& b, ByteView tref, const TrackPlan& t, const MovieContext& m) {
    BoxBuilder kept;
    for (const auto& ref : children(tref)) {
        std::vector<std::uint32_t> ids;
        for (std::size_t at = 0; at + 4 <= ref.payload.size(); at += 4)
            if (auto id = m.newIDOf(t, uint32(ref.payload, at))) ids.push_back(std::uint32_t(*id));
        if (ids.empty()) continue;
        auto start = kept.open(ref.type);
        for (auto id : ids) kept.u32(id);
        kept.close(start);
    }
    if (kept.size() > 0) b.box("tref", kept.bytes());
}

// Writes one track; returns its duration in the movie's time scale.
std::uint64_t writeTrack(BoxBuilder& b, const TrackPlan& t, const MovieContext& m) {
    const std::uint64_t media = mediaDuration(t);
    std::optional<std::uint64_t> edited;
    // Collected apart from `b` because the track header goes first but needs the duration that the
    // edits yield.
    BoxBuilder body;
    for (const auto& box : children(t.trak)) {
        // A cut shows what its stretch showed, whether or not the source had an edit list.
        if (t.cut && !edited && (box.type == "edts" || box.type == "tref" || box.type == "mdia"))
            edited = writeEditList(body, t.cutEdits);
        // A track shown for less than its edits, or media, say gets an edit list that ends it there.
        if (t.shownFor && !t.cut && !edited && (box.type == "edts" || box.type == "tref" || box.type == "mdia")) {
            // Edits count in the source movie's time scale and must be converted before they are
            // shortened. Without an edit list, one edit covers the whole media from time 0 at
            // normal speed (0x10000 is 1.0 in 16.16 fixed point): 90000 units at 30000 become 1800
            // at 600. A limit of 2.5 seconds then ends the track at 1500.
            auto edits = t.edts ? readEdits(*t.edts) : std::nullopt;
            if (edits) for (auto& e : *edits) e.duration = rescale(e.duration, t.source->timescale(), m.timescale);
            else edits = std::vector<Edit>{{rescale(media, t.mediaTimescale, m.timescale), 0, 0x10000}};
            edited = writeEditList(body, endedAt(*edits, std::uint64_t(std::llround(*t.shownFor * m.timescale))));
        }
        if (box.type == "tkhd") {
            continue; // written last, when the duration is known
        } else if (box.type == "edts") {
            // For a cut or a shortened track the list written above takes the place of this one;
            // writing both would leave two edit lists.
            if (!t.cut && !t.shownFor) edited = writeEdits(body, box.payload, t.source->timescale(), m.timescale);
        } else if (box.type == "tref") {
            if (t.references == References::keep) writeReferences(body, box.payload, t, m);
        } else if (box.type == "mdia") {
            writeContainer(body, "mdia", box.payload, [&](const Box& child) {
                // Only a cut changes the media's length, so otherwise the media header is copied
                // as it is.
                if (child.type == "mdhd" && t.cut) {
                    auto header = *parseHeader(child.payload, 4);
                    header.duration = media;
                    writeHeader(body, "mdhd", header);
                    return true;
                }
                if (child.type != "minf") return false;
                writeContainer(body, "minf", child.payload, [&](const Box& part) {
                    if (part.type != "stbl") return false;
                    writeSampleTable(body, t, m);
                    return true;
                });
                return true;
            });
        } else {
            body.box(box.type, box.payload);
        }
    }
    // Without an edit list the track shows all of its media, converted to the movie's time scale.
    std::uint64_t duration = edited ? *edited : rescale(media, t.mediaTimescale, m.timescale);
    auto tkhd = parseHeader(firstChild(t.trak, "tkhd")->payload, 8);
    if (!tkhd) throw Error("The " + t.name + " has a damaged track header; the movie was not written.");
    // The 8 middle bytes of a track header begin with the track id; in the media and movie headers
    // the middle is 4 bytes and holds the time scale.
    setUint32(tkhd->middle, 0, std::uint32_t(t.newID));
    tkhd->duration = duration;
    auto start = b.open("trak");
    writeHeader(b, "tkhd", *tkhd);
    b.append(body.bytes());
    b.close(start);
    return duration;
}

} // namespace

std::vector<std::uint8_t> movieBox(const std::vector<TrackPlan>& tracks, const SourceMovie& first, const MovieContext& m) {
    BoxBuilder b;
    auto moov = b.open("moov");
    BoxBuilder body;
    std::uint64_t duration = 0;
    std::int64_t lastID = 0;
    // The movie lasts as long as its longest track, which is known only once every track is
    // written.
    for (const auto& t : tracks) {
        duration = std::max(duration, writeTrack(body, t, m));
        lastID = std::max(lastID, t.newID);
    }
    auto mvhdBox = firstChild(first.movieBox(), "mvhd");
    auto mvhd = mvhdBox ? parseHeader(mvhdBox->payload, 4) : std::nullopt;
    if (!mvhd || mvhd->rest.size() < 4)
        throw Error(quotedName(first.path()) + " has a damaged movie header; the movie was not written.");
    setUint32(mvhd->middle, 0, m.timescale);
    mvhd->duration = duration;
    // The last four bytes of the movie header are the next free track id: with tracks 1 and 2 it
    // becomes 3.
    setUint32(mvhd->rest, mvhd->rest.size() - 4, std::uint32_t(lastID + 1));
    writeHeader(b, "mvhd", *mvhd);
    b.append(body.bytes());
    // The movie-level metadata of the first file (its Keys and user data) stays with the movie.
    for (const auto& box : children(first.movieBox()))
        if (box.type == "udta" || box.type == "meta") b.box(box.type, box.payload);
    b.close(moov);
    return b.take();
}

// `replace` writes into the same builder while the container is open, so its output lands where
// the child stood. Returning true without writing anything drops the child.
void writeContainer(BoxBuilder& b, std::string_view type, ByteView payload,
                    const std::function<bool(const Box&)>& replace) {
    auto start = b.open(type);
    for (const auto& box : children(payload))
        if (!replace(box)) b.box(box.type, box.payload);
    b.close(start);
}

} // namespace shrinkwell::MovieAssembler
