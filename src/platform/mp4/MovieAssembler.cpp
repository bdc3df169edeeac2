/*
 * Builds QuickTime movies out of tracks from other files and replaces the movie box of existing
 * ones. assemble() and split() turn their input into TrackPlans and hand them to write(), which
 * copies the media data first and makes the movie box last, because chunk positions and sample
 * sizes are gathered while copying. addReference(), copyTrackHeaders() and moveKeysToMovieLevel()
 * instead check the boxes for damage and give replaceMovieBox() a function that makes the new
 * movie box.
 */
#include "platform/mp4/MovieAssembler.h"

#include "platform/mp4/BoxBuilder.h"
#include "platform/mp4/DolbyVisionConfiguration.h"
#include "platform/mp4/HeaderFields.h"
#include "platform/mp4/MovieBoxWriter.h"
#include "platform/mp4/MovieOutput.h"
#include "platform/mp4/MovieRewrite.h"
#include "platform/mp4/MovieStructure.h"
#include "platform/mp4/SourceMovie.h"
#include "platform/mp4/TrackCut.h"
#include "platform/mp4/TrackPlan.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace shrinkwell::MovieAssembler {

namespace {

using namespace MovieStructure;

// ---- Media data ----------------------------------------------------------------------------

struct ChunkRef {
    // A chunk is a run of samples of one track: `track` indexes the plans, `first` and `count`
    // index that plan's samples.
    std::size_t track = 0, first = 0, count = 0;
    double start = 0; // seconds
};

// About a second of each track per chunk, chunks of all tracks interleaved by time, so a player
// reads the file front to back.
std::vector<ChunkRef> planChunks(const std::vector<TrackPlan>& tracks) {
    // Keeps chunks of high-rate tracks short. A single larger sample is still written whole, in a
    // chunk of its own.
    constexpr std::uint64_t maxChunkBytes = 8u << 20;
    std::vector<ChunkRef> chunks;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        const auto& t = tracks[k];
        const auto& samples = t.samples.samples;
        std::uint64_t time = 0, chunkStart = 0, bytes = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // A chunk has one track and one sample description, so a change of either starts a new
            // one, as do a full second and the byte limit. At a time scale of 600 with samples of
            // 20 ticks, sample 30 is 600 ticks in and opens the second chunk.
            bool fresh = chunks.empty() || chunks.back().track != k || time - chunkStart >= t.mediaTimescale ||
                         bytes + samples[i].size > maxChunkBytes ||
                         samples[i].description != samples[chunks.back().first].description;
            if (fresh) {
                // The count starts at 0 because the sample at hand is added just below, as for
                // samples that join a chunk.
                chunks.push_back({k, i, 0, double(time) / t.mediaTimescale});
                chunkStart = time;
                bytes = 0;
            }
            chunks.back().count++;
            bytes += samples[i].size;
            time += samples[i].duration;
        }
    }
    // The chunks were made track by track; sorting by start interleaves them. It must be stable so
    // that chunks of one track with equal starts stay in sample order.
    std::stable_sort(chunks.begin(), chunks.end(), [](const ChunkRef& a, const ChunkRef& b) { return a.start < b.start; });
    return chunks;
}

void writeChunk(MovieOutput& out, TrackPlan& t, const ChunkRef& c, std::vector<std::uint8_t>& buffer) {
    const auto& samples = t.samples.samples;
    // The position is noted before the first byte goes out, as that is where the chunk begins.
    t.chunks.push_back({out.position(), std::uint32_t(c.count), samples[c.first].description});
    if (t.readsSamples()) {
        for (std::size_t i = c.first; i < c.first + c.count; ++i) {
            buffer.resize(samples[i].size);
            MovieOutput::readExactly(t.source->fd(), t.source->path(), samples[i].offset, buffer);
            // The hook may change the sample and its length, so the size check, the search for an
            // RPU and the recorded size all come after it and see what is really written.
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
        // Samples of 200 bytes at 1000 and 300 bytes at 1200 become one copy of 500 bytes from
        // 1000. A gap or a step back ends the run.
        if (runLength > 0 && s.offset == runStart + runLength) {
            runLength += s.size;
            continue;
        }
        if (runLength > 0) out.copyFrom(t.source->fd(), t.source->path(), runStart, runLength);
        runStart = s.offset;
        runLength = s.size;
    }
    // The loop copies a run only when the next one begins, so the last is still pending here.
    if (runLength > 0) out.copyFrom(t.source->fd(), t.source->path(), runStart, runLength);
}

// `first` supplies the time scale of the new movie, and `newIDOf` tells which id a referenced
// track has there, or nothing when it has none. The plans are changed: their chunks and sizes are
// filled in for movieBox().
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
    // The media data header is the last 16 bytes of `head`: a size of 1 that points to the wide
    // field, the type, and the 64-bit size. With the 20-byte file type box before it, it starts at
    // 20.
    const std::uint64_t mdatStart = head.size() - 16;

    // writeChunk() stores sizes by sample index, so the room must be there beforehand.
    for (auto& t : tracks) t.sizes.assign(t.samples.samples.size(), 0);
    std::vector<std::uint8_t> buffer;
    for (const auto& chunk : planChunks(tracks)) {
        // Cancelling takes effect between chunks; a chunk once begun is finished.
        if (token.stop_requested()) throw CancelledError();
        writeChunk(out, tracks[chunk.track], chunk, buffer);
    }
    BoxBuilder size;
    size.u64(out.position() - mdatStart);
    // The wide size field lies 8 bytes into the header, after the narrow size and the type. Its
    // value counts the header as well.
    out.writeAt(mdatStart + 8, size.bytes());

    MovieContext m{first.timescale(), &options, &result.warnings, std::move(newIDOf)};
    out.write(movieBox(tracks, first, m));
    // Reached only when everything is written; an error or a cancel leaves before it.
    out.commit();
    return result;
}

} // namespace

Result assemble(const std::vector<TrackInput>& inputs, const fs::path& destination, std::stop_token token,
                const Options& options) {
    if (inputs.empty()) throw Error("No track was given to assemble; name at least one with -add.");
    std::deque<SourceMovie> sources; // stable addresses
    std::vector<TrackPlan> tracks;
    for (const auto& input : inputs) {
        SourceMovie candidate(input.file);
        // Files are matched by device and inode, so two paths to one file share a source. newIDOf
        // below relies on this, as it compares sources by address.
        auto same = std::find_if(sources.begin(), sources.end(), [&](const SourceMovie& s) {
            return s.sameFile(candidate.device(), candidate.inode());
        });
        const SourceMovie& source = same != sources.end() ? *same : sources.emplace_back(std::move(candidate));
        auto t = planTrack(source, input.trackID);
        // New ids count from 1 in the order of the inputs, since 0 is not a valid track id.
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
        // An exact match of file and track id wins; the kind of track counts only when there is
        // none.
        for (const auto& t : tracks)
            if (t.source == from.source && t.sourceID == id) return t.newID;
        // Without a readable kind there is nothing to match a replacement by, so the track gets no
        // new id.
        auto named = readOrAbsent([&] { return handlerOf(from.source->track(id).payload); });
        if (!named || named->empty()) return std::nullopt;
        for (const auto& t : tracks)
            if (t.source != from.source && t.handler == *named) return t.newID;
        return std::nullopt;
    };
    // The first input's file sets the time scale of the whole movie.
    return write(tracks, sources.front(), destination, token, options, newIDOf);
}

Result split(const fs::path& sourcePath, double start, double end, const fs::path& destination, std::stop_token token,
             const Options& options) {
    // The comparisons are written negated so that a NaN, which fails each of them, is refused too.
    if (!(start >= 0) || !(end > start) || !std::isfinite(end))
        throw Error("The stretch to cut must start at 0 seconds or later and end after it.");
    SourceMovie source(sourcePath);
    std::vector<TrackPlan> tracks;
    for (const auto& box : children(source.movieBox())) {
        if (box.type != "trak") continue;
        auto tkhd = firstChild(box.payload, "tkhd");
        // Without a track header there is no id to plan the track by, so it is passed over.
        if (!tkhd) continue;
        auto t = planTrack(source, SourceMovie::trackID(tkhd->payload));
        if (!cutTrack(t, source.timescale(), start, end)) continue; // nothing of this track in the stretch
        t.references = References::keep;
        tracks.push_back(std::move(t));
    }
    if (tracks.empty())
        throw Error(quotedName(sourcePath) + " has no samples between " + std::to_string(start) + " and " +
                    std::to_string(end) + " seconds; choose a stretch inside the movie.");
    // Ids stay the same because all tracks come from one file. A track that had no samples in the
    // stretch is not in the list, so references to it find nothing.
    auto sameID = [&](const TrackPlan&, std::int64_t id) -> std::optional<std::int64_t> {
        for (const auto& t : tracks)
            if (t.sourceID == id) return id;
        return std::nullopt;
    };
    return write(tracks, source, destination, token, options, sameID);
}

void addReference(const fs::path& moviePath, std::int64_t from, const std::string& type, std::int64_t to) {
    if (type.size() != 4)
        throw Error("A track reference type has four characters, and “" + sanitizeUtf8(type) + "” has not; use one like vmap.");
    SourceMovie movie(moviePath);
    const auto& fromTrak = movie.track(from);
    movie.track(to);
    // Checked before anything is replaced, so a refused movie stays as it is.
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
    // Keyed by the track's place among all tracks of the movie, not among those of its kind.
    std::map<std::size_t, HeaderSource> taken;
    std::map<std::string, std::size_t> seen;
    std::size_t index = 0;
    for (const auto& box : children(movie.movieBox())) {
        if (box.type != "trak") continue;
        const std::string kind = handlerOf(box.payload);
        auto& same = originals[kind];
        std::size_t n = seen[kind]++;
        // With video, audio and audio here and video and audio in the original, tracks 0 and 1 get
        // headers and track 2 keeps its own.
        if (n < same.size()) taken[index] = headerSource(same[n]);
        // Tracks without a counterpart are counted too, or the later keys would point at the wrong
        // tracks.
        ++index;
    }
    // With no counterpart at all the file is not rewritten.
    if (taken.empty()) return;
    replaceMovieBox(moviePath, [&](ByteView moov, const OffsetShift& shift) { return movieWithHeaders(moov, taken, shift); },
                    movie);
}

void moveKeysToMovieLevel(const fs::path& moviePath) {
    SourceMovie movie(moviePath);
    const ByteView moov = movie.movieBox();
    // A movie that has a `meta` box at its own level is left alone, as is one without keys in its
    // user data. Both cases return before the damage check, which matters only when the file is to
    // be rewritten.
    if (firstChild(moov, "meta") || !userDataKeys(moov)) return;
    if (!wholeChildren(moov) || !wholeChildren(firstChild(moov, "udta")->payload))
        throw Error(quotedName(moviePath) + " has damaged boxes that would be lost by rewriting it; it was not changed.");
    replaceMovieBox(moviePath, movieWithKeysAtMovieLevel, movie);
}

} // namespace shrinkwell::MovieAssembler
