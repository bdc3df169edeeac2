#include "platform/mp4/MovieAssembler.h"

#include "platform/mp4/BoxBuilder.h"
#include "platform/mp4/DolbyVisionConfiguration.h"
#include "platform/mp4/MovieOutput.h"
#include "platform/mp4/MovieStructure.h"
#include "platform/mp4/SourceMovie.h"
#include "platform/mp4/TrackSamples.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace shrinkwell::MovieAssembler {

namespace {

using namespace MovieStructure;

constexpr std::uint64_t uint32Max = 0xFFFFFFFFu;

std::uint64_t rescale(std::uint64_t value, std::uint64_t from, std::uint64_t to) {
    if (from == 0) return value;
    unsigned __int128 scaled = (static_cast<unsigned __int128>(value) * to + from / 2) / from;
    return scaled > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                               : std::uint64_t(scaled);
}

// The fields shared by the movie, track and media headers: two dates, the fields between them
// and the duration (a time scale, or a track id and a reserved word), the duration, and the rest.
struct HeaderFields {
    std::uint32_t flags = 0;
    std::uint64_t created = 0, modified = 0;
    std::vector<std::uint8_t> middle;
    std::uint64_t duration = 0;
    std::vector<std::uint8_t> rest;
};

std::optional<HeaderFields> parseHeader(ByteView p, std::size_t middleSize) {
    if (p.size() < 4) return std::nullopt;
    bool v1 = p[0] == 1;
    std::size_t width = v1 ? 8 : 4;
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

// One entry of an edit list: a stretch of the movie's timeline (in the movie's time scale) that
// shows the media from `mediaTime` (media ticks; -1 shows nothing) at `rate` (16.16).
struct Edit {
    std::uint64_t duration = 0;
    std::int64_t mediaTime = 0;
    std::uint32_t rate = 0x10000;
};

struct ChunkOut {
    std::uint64_t offset = 0;
    std::uint32_t samples = 0;
    std::uint32_t description = 1;
};

// One track of the new movie: where it comes from and what was written for it.
struct TrackPlan {
    const SourceMovie* source = nullptr;
    std::int64_t sourceID = 0;
    std::int64_t newID = 0;
    std::string name; // "track N of “file”", for messages
    std::string handler;
    ByteView trak;
    ByteView mdhd, stbl;
    std::optional<ByteView> edts;
    std::uint32_t mediaTimescale = 0;
    TrackSamples samples;
    References references = References::drop;
    DolbyVision dolbyVision = DolbyVision::asIs;
    SampleHook hook;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entryAdditions;
    bool cut = false; // the samples are a stretch: timing tables are rebuilt, per-sample extras dropped
    std::vector<Edit> cutEdits; // what a cut shows of its samples, in the new movie's time scale
    std::optional<double> shownFor;

    int nalLengthSize = 0;
    std::vector<std::uint32_t> sizes;
    std::vector<ChunkOut> chunks;
    std::uint64_t samplesWithRPU = 0;

    bool readsSamples() const { return bool(hook) || dolbyVision == DolbyVision::profile8HLG; }
};

int nalLengthSize(ByteView stbl) {
    auto stsd = firstChild(stbl, "stsd");
    if (!stsd || stsd->payload.size() < 9) return 0;
    auto entries = children(stsd->payload.subspan(8));
    if (entries.empty() || entries.front().payload.size() <= 78) return 0;
    for (const auto& c : children(entries.front().payload.subspan(78)))
        if (c.type == "hvcC" && c.payload.size() >= 23) return (c.payload[21] & 3) + 1;
    return 0;
}

std::string handlerOf(ByteView trak) {
    auto mdia = firstChild(trak, "mdia");
    auto hdlr = mdia ? firstChild(mdia->payload, "hdlr") : std::nullopt;
    return hdlr && hdlr->payload.size() >= 12 ? fourCC(hdlr->payload, 8) : std::string();
}

TrackPlan planTrack(const SourceMovie& source, std::int64_t id) {
    TrackPlan t;
    t.source = &source;
    t.sourceID = id;
    t.newID = id;
    t.name = "track " + std::to_string(id) + " of " + quotedName(source.path());
    t.trak = source.track(id).payload;
    auto incomplete = [&] { return Error("The " + t.name + " is incomplete; the movie was not written."); };
    std::optional<Box> mdia;
    for (const auto& box : children(t.trak)) {
        if (box.type == "mdia" && !mdia) mdia = box;
        if (box.type == "edts" && !t.edts) t.edts = box.payload;
    }
    if (!mdia) throw incomplete();
    auto mdhd = firstChild(mdia->payload, "mdhd");
    auto minf = firstChild(mdia->payload, "minf");
    auto stbl = minf ? firstChild(minf->payload, "stbl") : std::nullopt;
    auto header = mdhd ? parseHeader(mdhd->payload, 4) : std::nullopt;
    if (!header || !stbl) throw incomplete();
    t.mdhd = mdhd->payload;
    t.stbl = stbl->payload;
    t.mediaTimescale = uint32(header->middle, 0);
    if (t.mediaTimescale == 0) throw incomplete();
    t.samples = TrackSamples::read(t.stbl, source.fileSize(), "the " + t.name);
    t.nalLengthSize = nalLengthSize(t.stbl);
    t.handler = handlerOf(t.trak);
    return t;
}

// ---- Media data ----------------------------------------------------------------------------

struct ChunkRef {
    std::size_t track = 0, first = 0, count = 0;
    double start = 0; // seconds
};

// About a second of each track per chunk, chunks of all tracks interleaved by time, so a player
// reads the file front to back.
std::vector<ChunkRef> planChunks(const std::vector<TrackPlan>& tracks) {
    constexpr std::uint64_t maxChunkBytes = 8u << 20;
    std::vector<ChunkRef> chunks;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        const auto& t = tracks[k];
        const auto& samples = t.samples.samples;
        std::uint64_t time = 0, chunkStart = 0, bytes = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            bool fresh = chunks.empty() || chunks.back().track != k || time - chunkStart >= t.mediaTimescale ||
                         bytes + samples[i].size > maxChunkBytes ||
                         samples[i].description != samples[chunks.back().first].description;
            if (fresh) {
                chunks.push_back({k, i, 0, double(time) / t.mediaTimescale});
                chunkStart = time;
                bytes = 0;
            }
            chunks.back().count++;
            bytes += samples[i].size;
            time += samples[i].duration;
        }
    }
    std::stable_sort(chunks.begin(), chunks.end(), [](const ChunkRef& a, const ChunkRef& b) { return a.start < b.start; });
    return chunks;
}

void writeChunk(MovieOutput& out, TrackPlan& t, const ChunkRef& c, std::vector<std::uint8_t>& buffer) {
    const auto& samples = t.samples.samples;
    t.chunks.push_back({out.position(), std::uint32_t(c.count), samples[c.first].description});
    if (t.readsSamples()) {
        for (std::size_t i = c.first; i < c.first + c.count; ++i) {
            buffer.resize(samples[i].size);
            MovieOutput::readExactly(t.source->fd(), t.source->path(), samples[i].offset, buffer);
            if (t.hook) t.hook(i, buffer);
            if (buffer.size() > uint32Max) throw Error("A sample of the " + t.name + " grew too large to write.");
            if (t.nalLengthSize > 0 && DolbyVisionConfiguration::carriesRPU(buffer, t.nalLengthSize)) ++t.samplesWithRPU;
            out.write(buffer);
            t.sizes[i] = std::uint32_t(buffer.size());
        }
        return;
    }
    // Samples that lie back to back in the source go over in one copy.
    std::uint64_t runStart = 0, runLength = 0;
    for (std::size_t i = c.first; i < c.first + c.count; ++i) {
        const auto& s = samples[i];
        t.sizes[i] = s.size;
        if (runLength > 0 && s.offset == runStart + runLength) {
            runLength += s.size;
            continue;
        }
        if (runLength > 0) out.copyFrom(t.source->fd(), t.source->path(), runStart, runLength);
        runStart = s.offset;
        runLength = s.size;
    }
    if (runLength > 0) out.copyFrom(t.source->fd(), t.source->path(), runStart, runLength);
}

// ---- Movie box -----------------------------------------------------------------------------

struct MovieContext {
    std::uint32_t timescale = 600;
    const Options* options = nullptr;
    std::vector<std::string>* warnings = nullptr;
    // The new id of the track a kept reference names, if that track is in the new movie.
    std::function<std::optional<std::int64_t>(const TrackPlan&, std::int64_t)> newIDOf;
};

void writeSampleDescriptions(BoxBuilder& b, ByteView stsd, const TrackPlan& t, bool declare) {
    if ((t.dolbyVision == DolbyVision::asIs && t.entryAdditions.empty()) || stsd.size() < 8) {
        b.box("stsd", stsd);
        return;
    }
    int level = 0;
    if (declare) {
        auto first = children(stsd.subspan(8));
        std::uint32_t width = 0, height = 0;
        if (!first.empty() && first.front().payload.size() >= 28) {
            width = (std::uint32_t(first.front().payload[24]) << 8) | first.front().payload[25];
            height = (std::uint32_t(first.front().payload[26]) << 8) | first.front().payload[27];
        }
        double seconds = double(t.samples.totalDuration()) / t.mediaTimescale;
        double fps = seconds > 0 ? double(t.samples.samples.size()) / seconds : 0;
        level = DolbyVisionConfiguration::level(width, double(width) * height * fps);
    }
    auto start = b.open("stsd");
    b.append(stsd.first(8));
    for (const auto& entry : children(stsd.subspan(8))) {
        bool hevc = entry.type == "hvc1" || entry.type == "hev1" || entry.type == "dvh1" || entry.type == "dvhe";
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

void writeTimingTables(BoxBuilder& b, const TrackSamples& ts, std::string_view type) {
    const auto& s = ts.samples;
    if (type == "stts") {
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
        auto start = b.openFull("ctts", negative ? 1 : 0);
        b.u32(std::uint32_t(runs.size()));
        for (auto [n, o] : runs) b.u32(n), b.u32(std::uint32_t(o));
        b.close(start);
    } else if (type == "stss") {
        auto start = b.openFull("stss", 0);
        std::uint32_t count = 0;
        for (const auto& x : s) count += x.sync;
        b.u32(count);
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].sync) b.u32(std::uint32_t(i + 1));
        b.close(start);
    }
}

void writeChunkTables(BoxBuilder& b, const TrackPlan& t, const Options& options) {
    // One size for all samples when they agree: sound tracks hold many thousands of equal samples.
    bool constant = !t.sizes.empty() && t.sizes.front() != 0 &&
                    std::all_of(t.sizes.begin(), t.sizes.end(), [&](std::uint32_t s) { return s == t.sizes.front(); });
    auto stsz = b.openFull("stsz", 0);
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
        if (i > 0 && c.samples == t.chunks[i - 1].samples && c.description == t.chunks[i - 1].description) continue;
        b.u32(std::uint32_t(i + 1));
        b.u32(c.samples);
        b.u32(c.description);
        ++entries;
    }
    b.patch32(countAt, entries);
    b.close(stsc);

    bool large = std::any_of(t.chunks.begin(), t.chunks.end(),
                             [&](const ChunkOut& c) { return c.offset >= options.largeOffsetsFrom || c.offset > uint32Max; });
    auto table = b.openFull(large ? "co64" : "stco", 0);
    b.u32(std::uint32_t(t.chunks.size()));
    for (const auto& c : t.chunks) large ? b.u64(c.offset) : b.u32(std::uint32_t(c.offset));
    b.close(table);
}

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
            if (!chunkTablesWritten) writeChunkTables(b, t, *m.options);
            chunkTablesWritten = true;
        } else if (type == "stts" || type == "ctts" || type == "stss") {
            if (t.cut) writeTimingTables(b, t.samples, type);
            else b.box(type, box.payload);
        } else if (!t.cut) {
            b.box(type, box.payload); // sample groups, dependencies: indexed by sample, so unchanged
        }
    }
    if (!chunkTablesWritten) writeChunkTables(b, t, *m.options);
    b.close(start);
}

// Copies a container, replacing the children `replace` handles (it returns false for the others).
void writeContainer(BoxBuilder& b, std::string_view type, ByteView payload,
                    const std::function<bool(const Box&)>& replace) {
    auto start = b.open(type);
    for (const auto& box : children(payload))
        if (!replace(box)) b.box(box.type, box.payload);
    b.close(start);
}

std::uint64_t mediaDuration(const TrackPlan& t) {
    if (t.cut) return t.samples.totalDuration();
    auto header = parseHeader(t.mdhd, 4);
    return header->duration == std::numeric_limits<std::uint64_t>::max() ? t.samples.totalDuration() : header->duration;
}

// The entries of an edit list box ("edts" payload), or nothing when they do not read.
std::optional<std::vector<Edit>> readEdits(ByteView edts) {
    auto elst = firstChild(edts, "elst");
    if (!elst || elst->payload.size() < 8) return std::nullopt;
    ByteView p = elst->payload;
    bool v1 = p[0] == 1;
    std::size_t entrySize = v1 ? 20 : 12;
    std::uint64_t count = uint32(p, 4);
    if ((p.size() - 8) / entrySize < count) return std::nullopt;
    std::vector<Edit> edits;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::size_t at = 8 + i * entrySize;
        edits.push_back({v1 ? uint64(p, at) : uint32(p, at),
                         v1 ? std::int64_t(uint64(p, at + 8)) : std::int64_t(std::int32_t(uint32(p, at + 4))),
                         uint32(p, at + (v1 ? 16 : 8))});
    }
    return edits;
}

// Writes an edit list; returns its length in the movie's time scale.
std::uint64_t writeEditList(BoxBuilder& b, const std::vector<Edit>& edits) {
    bool wide = false;
    std::uint64_t total = 0;
    for (const auto& e : edits) {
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

// Writes the edit list rescaled to the new movie's time scale; returns its length in that scale,
// or nothing when it could not be read (it is then left out).
std::optional<std::uint64_t> writeEdits(BoxBuilder& b, ByteView edts, std::uint32_t from, std::uint32_t to) {
    auto edits = readEdits(edts);
    if (!edits) return std::nullopt;
    for (auto& e : *edits) e.duration = rescale(e.duration, from, to);
    return writeEditList(b, *edits);
}

// The edits cut off after `limit` movie ticks; the same edits when they end before it.
std::vector<Edit> endedAt(std::vector<Edit> edits, std::uint64_t limit) {
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        if (at + edits[i].duration > limit) {
            edits[i].duration = limit - at;
            edits.resize(edits[i].duration > 0 ? i + 1 : i);
            break;
        }
        at += edits[i].duration;
    }
    return edits;
}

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
    BoxBuilder body;
    for (const auto& box : children(t.trak)) {
        // A cut shows what its stretch showed, whether or not the source had an edit list.
        if (t.cut && !edited && (box.type == "edts" || box.type == "tref" || box.type == "mdia"))
            edited = writeEditList(body, t.cutEdits);
        // A track shown for less than its edits, or media, say gets an edit list that ends it there.
        if (t.shownFor && !t.cut && !edited && (box.type == "edts" || box.type == "tref" || box.type == "mdia")) {
            auto edits = t.edts ? readEdits(*t.edts) : std::nullopt;
            if (edits) for (auto& e : *edits) e.duration = rescale(e.duration, t.source->timescale(), m.timescale);
            else edits = std::vector<Edit>{{rescale(media, t.mediaTimescale, m.timescale), 0, 0x10000}};
            edited = writeEditList(body, endedAt(*edits, std::uint64_t(std::llround(*t.shownFor * m.timescale))));
        }
        if (box.type == "tkhd") {
            continue; // written last, when the duration is known
        } else if (box.type == "edts") {
            if (!t.cut && !t.shownFor) edited = writeEdits(body, box.payload, t.source->timescale(), m.timescale);
        } else if (box.type == "tref") {
            if (t.references == References::keep) writeReferences(body, box.payload, t, m);
        } else if (box.type == "mdia") {
            writeContainer(body, "mdia", box.payload, [&](const Box& child) {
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
    std::uint64_t duration = edited ? *edited : rescale(media, t.mediaTimescale, m.timescale);
    auto tkhd = parseHeader(firstChild(t.trak, "tkhd")->payload, 8);
    if (!tkhd) throw Error("The " + t.name + " has a damaged track header; the movie was not written.");
    setUint32(tkhd->middle, 0, std::uint32_t(t.newID));
    tkhd->duration = duration;
    auto start = b.open("trak");
    writeHeader(b, "tkhd", *tkhd);
    b.append(body.bytes());
    b.close(start);
    return duration;
}

std::vector<std::uint8_t> movieBox(const std::vector<TrackPlan>& tracks, const SourceMovie& first, const MovieContext& m) {
    BoxBuilder b;
    auto moov = b.open("moov");
    BoxBuilder body;
    std::uint64_t duration = 0;
    std::int64_t lastID = 0;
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
    setUint32(mvhd->rest, mvhd->rest.size() - 4, std::uint32_t(lastID + 1));
    writeHeader(b, "mvhd", *mvhd);
    b.append(body.bytes());
    // The movie-level metadata of the first file (its Keys and user data) stays with the movie.
    for (const auto& box : children(first.movieBox()))
        if (box.type == "udta" || box.type == "meta") b.box(box.type, box.payload);
    b.close(moov);
    return b.take();
}

Result write(std::vector<TrackPlan>& tracks, const SourceMovie& first, const fs::path& destination,
             std::stop_token token, const Options& options,
             std::function<std::optional<std::int64_t>(const TrackPlan&, std::int64_t)> newIDOf) {
    Result result;
    MovieOutput out(destination);
    BoxBuilder head;
    auto ftyp = head.open("ftyp");
    head.fourCC("qt  ");
    head.u32(0x200);
    head.fourCC("qt  ");
    head.close(ftyp);
    // The media data box has a 64-bit size, filled in once the samples are in.
    head.u32(1);
    head.fourCC("mdat");
    head.u64(0);
    out.write(head.bytes());
    const std::uint64_t mdatStart = head.size() - 16;

    for (auto& t : tracks) t.sizes.assign(t.samples.samples.size(), 0);
    std::vector<std::uint8_t> buffer;
    for (const auto& chunk : planChunks(tracks)) {
        if (token.stop_requested()) throw CancelledError();
        writeChunk(out, tracks[chunk.track], chunk, buffer);
    }
    BoxBuilder size;
    size.u64(out.position() - mdatStart);
    out.writeAt(mdatStart + 8, size.bytes());

    MovieContext m{first.timescale(), &options, &result.warnings, std::move(newIDOf)};
    out.write(movieBox(tracks, first, m));
    out.commit();
    return result;
}

// ---- References in place ---------------------------------------------------------------

// The boxes that fill a buffer exactly, or nothing when a damaged box would hide what follows.
std::optional<std::vector<Box>> wholeChildren(ByteView data) {
    auto boxes = children(data);
    const std::uint8_t* end = boxes.empty() ? data.data() : boxes.back().payload.data() + boxes.back().payload.size();
    if (end != data.data() + data.size()) return std::nullopt;
    return boxes;
}

struct OffsetShift {
    std::uint64_t movedFrom = 0; // chunk offsets at or past this move...
    std::int64_t shift = 0;      // ...by this many bytes
};

struct ReferenceEdit {
    std::int64_t from = 0, to = 0;
    std::string type;
};

// Rewrites a chunk offset table with every offset past the movie box moved; a 32-bit table whose
// offsets no longer fit becomes a 64-bit one.
void writeShiftedOffsets(BoxBuilder& b, const Box& box, const OffsetShift& edit) {
    ByteView p = box.payload;
    bool large = box.type == "co64";
    std::size_t width = large ? 8 : 4;
    std::uint64_t count = p.size() >= 8 ? uint32(p, 4) : 0;
    if (p.size() < 8 || (p.size() - 8) / width < count) {
        b.box(box.type, p);
        return;
    }
    std::vector<std::uint64_t> offsets(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t o = large ? uint64(p, 8 + 8 * i) : uint32(p, 8 + 4 * i);
        offsets[i] = o >= edit.movedFrom ? std::uint64_t(std::int64_t(o) + edit.shift) : o;
    }
    large |= std::any_of(offsets.begin(), offsets.end(), [](std::uint64_t o) { return o > uint32Max; });
    auto start = b.openFull(large ? "co64" : "stco", 0);
    b.u32(std::uint32_t(count));
    for (auto o : offsets) large ? b.u64(o) : b.u32(std::uint32_t(o));
    b.close(start);
}

void writeWithShiftedOffsets(BoxBuilder& b, const Box& container, const OffsetShift& edit) {
    auto start = b.open(container.type);
    for (const auto& box : children(container.payload)) {
        if (box.type == "mdia" || box.type == "minf" || box.type == "stbl") writeWithShiftedOffsets(b, box, edit);
        else if (box.type == "stco" || box.type == "co64") writeShiftedOffsets(b, box, edit);
        else b.box(box.type, box.payload);
    }
    b.close(start);
}

void writeReferenceList(BoxBuilder& b, std::optional<ByteView> tref, const ReferenceEdit& edit) {
    auto start = b.open("tref");
    bool added = false;
    for (const auto& ref : tref ? children(*tref) : std::vector<Box>{}) {
        if (ref.type != edit.type) {
            b.box(ref.type, ref.payload);
            continue;
        }
        auto list = b.open(ref.type);
        bool present = false;
        for (std::size_t at = 0; at + 4 <= ref.payload.size(); at += 4) {
            b.u32(uint32(ref.payload, at));
            present |= uint32(ref.payload, at) == edit.to;
        }
        if (!present) b.u32(std::uint32_t(edit.to));
        b.close(list);
        added = true;
    }
    if (!added) {
        auto list = b.open(edit.type);
        b.u32(std::uint32_t(edit.to));
        b.close(list);
    }
    b.close(start);
}

std::vector<std::uint8_t> movieWithReference(ByteView moov, const ReferenceEdit& edit, const OffsetShift& shift) {
    BoxBuilder b;
    auto start = b.open("moov");
    for (const auto& box : children(moov)) {
        if (box.type != "trak") {
            b.box(box.type, box.payload);
            continue;
        }
        auto tkhd = firstChild(box.payload, "tkhd");
        bool target = tkhd && SourceMovie::trackID(tkhd->payload) == edit.from;
        auto trak = b.open("trak");
        auto tref = firstChild(box.payload, "tref");
        for (const auto& child : children(box.payload)) {
            if (child.type == "tref" && target) {
                writeReferenceList(b, child.payload, edit);
            } else if (child.type == "mdia") {
                if (target && !tref) writeReferenceList(b, std::nullopt, edit);
                writeWithShiftedOffsets(b, child, shift);
            } else {
                b.box(child.type, child.payload);
            }
        }
        b.close(trak);
    }
    b.close(start);
    return b.take();
}

struct TopBox {
    std::uint64_t offset = 0, size = 0;
    std::string type;
};

std::vector<TopBox> topLevelBoxes(const SourceMovie& movie) {
    std::vector<TopBox> boxes;
    std::uint64_t offset = 0;
    while (movie.fileSize() - offset >= 8) {
        std::uint8_t header[16] = {};
        std::size_t want = std::size_t(std::min<std::uint64_t>(16, movie.fileSize() - offset));
        MovieOutput::readExactly(movie.fd(), movie.path(), offset, std::span(header, want));
        ByteView h(header, want);
        std::uint64_t size = uint32(h, 0);
        if (size == 1) size = want >= 16 ? uint64(h, 8) : 0;
        else if (size == 0) size = movie.fileSize() - offset;
        if (size < 8 || size > movie.fileSize() - offset) break;
        boxes.push_back({offset, size, fourCC(h, 4)});
        offset += size;
    }
    return boxes;
}

// A piece of the stretch as one edit shows it: movie ticks, and the media ticks shown from (none for
// an empty edit) to, exclusive.
struct ShownPiece {
    Edit edit;
    std::int64_t mediaEnd = 0;
};

// What the track's edit list shows between `start` and `end` movie ticks; without an edit list
// the media shows from its start.
std::vector<ShownPiece> shownPieces(const TrackPlan& t, std::uint32_t movieScale, std::uint64_t start, std::uint64_t end) {
    auto edits = t.edts ? readEdits(*t.edts) : std::nullopt;
    if (!edits) edits = std::vector<Edit>{{rescale(t.samples.totalDuration(), t.mediaTimescale, movieScale), 0, 0x10000}};
    std::vector<ShownPiece> pieces;
    std::uint64_t at = 0;
    for (const auto& e : *edits) {
        std::uint64_t from = std::max(at, start), to = std::min(at + e.duration, end);
        if (from < to) {
            ShownPiece piece{{to - from, -1, e.rate}, 0};
            if (e.mediaTime >= 0) {
                // A rate of 0 holds one instant of the media for the whole edit.
                bool dwell = e.rate == 0;
                piece.edit.mediaTime = e.mediaTime + (dwell ? 0 : std::int64_t(rescale(from - at, movieScale, t.mediaTimescale)));
                piece.mediaEnd = dwell ? piece.edit.mediaTime
                                       : piece.edit.mediaTime + std::int64_t(rescale(to - from, movieScale, t.mediaTimescale));
            }
            pieces.push_back(piece);
        }
        at += e.duration;
    }
    return pieces;
}

// How many samples before a sample a decoder must see (the "roll" sample group, AAC's priming
// frame); 0 without one.
std::size_t preRollSamples(ByteView stbl) {
    for (const auto& box : children(stbl)) {
        ByteView p = box.payload;
        if (box.type != "sgpd" || p.size() < 12 || fourCC(p, 4) != "roll") continue;
        bool v1 = p[0] == 1;
        std::size_t at = v1 ? 12 : 8; // past the default length of version 1
        if (p.size() < at + 4 || uint32(p, at) == 0) continue;
        at += 4;
        if (v1 && uint32(p, 8) == 0) at += 4; // the entry's own length
        if (p.size() < at + 2) continue;
        auto distance = std::int16_t((p[at] << 8) | p[at + 1]);
        return distance < 0 ? std::size_t(-distance) : 0;
    }
    return 0;
}

// Keeps the samples a stretch of the movie shows through the track's edit list, from the sync
// sample or pre-roll they depend on, and the edits that show them as the source did. False when the stretch
// shows none of them.
bool cutTrack(TrackPlan& t, std::uint32_t movieScale, double startSeconds, double endSeconds) {
    auto start = std::uint64_t(std::llround(startSeconds * movieScale));
    auto end = std::uint64_t(std::llround(endSeconds * movieScale));
    auto pieces = shownPieces(t, movieScale, start, end);
    auto& samples = t.samples.samples;
    auto times = t.samples.decodeTimes();
    std::optional<std::size_t> first, last;
    for (const auto& p : pieces) {
        if (p.edit.mediaTime < 0) continue;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            std::int64_t shown = std::int64_t(times[i]) + samples[i].compositionOffset;
            std::int64_t until = shown + std::max<std::int64_t>(samples[i].duration, 1);
            bool overlaps = p.mediaEnd > p.edit.mediaTime ? shown < p.mediaEnd && until > p.edit.mediaTime
                                                          : shown <= p.edit.mediaTime && until > p.edit.mediaTime;
            if (!overlaps) continue;
            first = std::min(first.value_or(i), i);
            last = std::max(last.value_or(i), i);
        }
    }
    if (!first) return false;
    while (*first > 0 && !samples[*first].sync) --*first;
    *first -= std::min(*first, preRollSamples(t.stbl));
    const std::int64_t base = std::int64_t(times[*first]);
    samples = std::vector<TrackSample>(samples.begin() + std::ptrdiff_t(*first), samples.begin() + std::ptrdiff_t(*last + 1));
    // Empty edits before the first shown sample stay, so the track starts where it did in the stretch.
    for (auto& p : pieces) {
        if (p.edit.mediaTime >= 0) p.edit.mediaTime = std::max<std::int64_t>(0, p.edit.mediaTime - base);
        t.cutEdits.push_back(p.edit);
    }
    while (!t.cutEdits.empty() && t.cutEdits.back().mediaTime < 0) t.cutEdits.pop_back();
    t.cut = true;
    return true;
}

} // namespace

Result assemble(const std::vector<TrackInput>& inputs, const fs::path& destination, std::stop_token token,
                const Options& options) {
    if (inputs.empty()) throw Error("No track was given to assemble; name at least one with -add.");
    std::deque<SourceMovie> sources; // stable addresses
    std::vector<TrackPlan> tracks;
    for (const auto& input : inputs) {
        SourceMovie candidate(input.file);
        auto same = std::find_if(sources.begin(), sources.end(), [&](const SourceMovie& s) {
            return s.sameFile(candidate.device(), candidate.inode());
        });
        const SourceMovie& source = same != sources.end() ? *same : sources.emplace_back(std::move(candidate));
        auto t = planTrack(source, input.trackID);
        t.newID = std::int64_t(tracks.size() + 1);
        t.references = input.references;
        t.dolbyVision = input.dolbyVision;
        t.hook = input.onSample;
        t.entryAdditions = input.sampleEntryAdditions;
        t.shownFor = input.shownFor;
        tracks.push_back(std::move(t));
    }
    // A reference follows its track into the new movie. A track left behind was replaced by a
    // track of the same kind from another file (the encoded video in place of the original's):
    // the reference then names the first such track.
    auto newIDOf = [&](const TrackPlan& from, std::int64_t id) -> std::optional<std::int64_t> {
        for (const auto& t : tracks)
            if (t.source == from.source && t.sourceID == id) return t.newID;
        auto named = readOrAbsent([&] { return handlerOf(from.source->track(id).payload); });
        if (!named || named->empty()) return std::nullopt;
        for (const auto& t : tracks)
            if (t.source != from.source && t.handler == *named) return t.newID;
        return std::nullopt;
    };
    return write(tracks, sources.front(), destination, token, options, newIDOf);
}

Result split(const fs::path& sourcePath, double start, double end, const fs::path& destination, std::stop_token token,
             const Options& options) {
    if (!(start >= 0) || !(end > start) || !std::isfinite(end))
        throw Error("The stretch to cut must start at 0 seconds or later and end after it.");
    SourceMovie source(sourcePath);
    std::vector<TrackPlan> tracks;
    for (const auto& box : children(source.movieBox())) {
        if (box.type != "trak") continue;
        auto tkhd = firstChild(box.payload, "tkhd");
        if (!tkhd) continue;
        auto t = planTrack(source, SourceMovie::trackID(tkhd->payload));
        if (!cutTrack(t, source.timescale(), start, end)) continue; // nothing of this track in the stretch
        t.references = References::keep;
        tracks.push_back(std::move(t));
    }
    if (tracks.empty())
        throw Error(quotedName(sourcePath) + " has no samples between " + std::to_string(start) + " and " +
                    std::to_string(end) + " seconds; choose a stretch inside the movie.");
    auto sameID = [&](const TrackPlan&, std::int64_t id) -> std::optional<std::int64_t> {
        for (const auto& t : tracks)
            if (t.sourceID == id) return id;
        return std::nullopt;
    };
    return write(tracks, source, destination, token, options, sameID);
}

} // namespace shrinkwell::MovieAssembler

namespace shrinkwell::MovieAssembler {

namespace {

// Rewrites the movie box of a movie in place with what `build` makes of it, moving the chunk
// offsets when the movie box precedes the media data. The file is left as it was when the new
// movie box is the same.
void replaceMovieBox(const fs::path& moviePath,
                     const std::function<std::vector<std::uint8_t>(ByteView moov, const OffsetShift&)>& build,
                     const SourceMovie& movie) {
    auto top = topLevelBoxes(movie);
    auto moov = std::find_if(top.begin(), top.end(), [](const TopBox& b) { return b.type == "moov"; });
    if (moov == top.end())
        throw Error(quotedName(moviePath) + " has damaged boxes that would be lost by rewriting it; it was not changed.");
    OffsetShift shift{moov->offset + moov->size, 0};
    std::vector<std::uint8_t> rewritten;
    // Moving the offsets can widen a table, which moves them again: repeat until the size settles.
    for (int round = 0; round < 4; ++round) {
        rewritten = build(movie.movieBox(), shift);
        std::int64_t grown = std::int64_t(rewritten.size()) - std::int64_t(moov->size);
        if (grown == shift.shift) break;
        shift.shift = grown;
    }
    if (rewritten.size() == moov->size &&
        std::equal(rewritten.begin() + 8, rewritten.end(), movie.movieBox().begin()))
        return;

    MovieOutput out(moviePath);
    out.copyFrom(movie.fd(), movie.path(), 0, moov->offset);
    out.write(rewritten);
    out.copyFrom(movie.fd(), movie.path(), moov->offset + moov->size, movie.fileSize() - moov->offset - moov->size);
    out.commit();
}

// The headers of a source track that a copy's track takes over.
struct HeaderSource {
    std::optional<HeaderFields> tkhd, mdhd;
    std::optional<ByteView> hdlr;
};

HeaderSource headerSource(ByteView trak) {
    HeaderSource h;
    if (auto tkhd = firstChild(trak, "tkhd")) h.tkhd = parseHeader(tkhd->payload, 8);
    if (auto mdia = firstChild(trak, "mdia")) {
        if (auto mdhd = firstChild(mdia->payload, "mdhd")) h.mdhd = parseHeader(mdhd->payload, 4);
        if (auto hdlr = firstChild(mdia->payload, "hdlr"); hdlr && hdlr->payload.size() >= 24) h.hdlr = hdlr->payload;
    }
    return h;
}

void writeTakenHeader(BoxBuilder& b, const Box& box, std::size_t middle, const std::optional<HeaderFields>& from,
                      bool language) {
    auto own = parseHeader(box.payload, middle);
    if (!own || !from) {
        b.box(box.type, box.payload);
        return;
    }
    own->created = from->created;
    own->modified = from->modified;
    if (language && own->rest.size() >= 2 && from->rest.size() >= 2) std::copy_n(from->rest.begin(), 2, own->rest.begin());
    writeHeader(b, box.type, *own);
}

std::vector<std::uint8_t> movieWithHeaders(ByteView moov, const std::map<std::size_t, HeaderSource>& sources,
                                           const OffsetShift& shift) {
    BoxBuilder b;
    auto start = b.open("moov");
    std::size_t index = 0;
    for (const auto& box : children(moov)) {
        if (box.type != "trak") {
            b.box(box.type, box.payload);
            continue;
        }
        auto found = sources.find(index++);
        auto trak = b.open("trak");
        for (const auto& child : children(box.payload)) {
            if (found == sources.end()) {
                if (child.type == "mdia") writeWithShiftedOffsets(b, child, shift);
                else b.box(child.type, child.payload);
            } else if (child.type == "tkhd") {
                writeTakenHeader(b, child, 8, found->second.tkhd, false);
            } else if (child.type == "mdia") {
                writeContainer(b, "mdia", child.payload, [&](const Box& part) {
                    if (part.type == "mdhd") writeTakenHeader(b, part, 4, found->second.mdhd, true);
                    else if (part.type == "hdlr" && found->second.hdlr && part.payload.size() >= 24) {
                        auto h = b.open("hdlr");
                        b.append(part.payload.first(24));
                        b.append(found->second.hdlr->subspan(24));
                        b.close(h);
                    } else if (part.type == "minf") writeWithShiftedOffsets(b, part, shift);
                    else return false;
                    return true;
                });
            } else {
                b.box(child.type, child.payload);
            }
        }
        b.close(trak);
    }
    b.close(start);
    return b.take();
}

} // namespace

void addReference(const fs::path& moviePath, std::int64_t from, const std::string& type, std::int64_t to) {
    if (type.size() != 4)
        throw Error("A track reference type has four characters, and “" + sanitizeUtf8(type) + "” has not; use one like vmap.");
    SourceMovie movie(moviePath);
    const auto& fromTrak = movie.track(from);
    movie.track(to);
    if (!wholeChildren(movie.movieBox()) || !wholeChildren(fromTrak.payload))
        throw Error(quotedName(moviePath) + " has damaged boxes that would be lost by rewriting it; it was not changed.");
    const ReferenceEdit edit{from, to, type};
    replaceMovieBox(moviePath, [&](ByteView moov, const OffsetShift& shift) { return movieWithReference(moov, edit, shift); },
                    movie);
}

void copyTrackHeaders(const fs::path& sourcePath, const fs::path& moviePath) {
    SourceMovie source(sourcePath);
    SourceMovie movie(moviePath);
    if (!wholeChildren(movie.movieBox()))
        throw Error(quotedName(moviePath) + " has damaged boxes that would be lost by rewriting it; it was not changed.");
    // The n-th track of a kind takes the headers of the original's n-th track of that kind.
    std::map<std::string, std::vector<ByteView>> originals;
    for (const auto& box : children(source.movieBox()))
        if (box.type == "trak") originals[handlerOf(box.payload)].push_back(box.payload);
    std::map<std::size_t, HeaderSource> taken;
    std::map<std::string, std::size_t> seen;
    std::size_t index = 0;
    for (const auto& box : children(movie.movieBox())) {
        if (box.type != "trak") continue;
        const std::string kind = handlerOf(box.payload);
        auto& same = originals[kind];
        std::size_t n = seen[kind]++;
        if (n < same.size()) taken[index] = headerSource(same[n]);
        ++index;
    }
    if (taken.empty()) return;
    replaceMovieBox(moviePath, [&](ByteView moov, const OffsetShift& shift) { return movieWithHeaders(moov, taken, shift); },
                    movie);
}

} // namespace shrinkwell::MovieAssembler
