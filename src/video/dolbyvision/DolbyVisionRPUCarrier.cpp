/*
 * Rebuilds an encoded movie with the original's RPU units appended to its video samples, without
 * decoding them. carry first reads both sample tables and chooses an original frame for each copy
 * sample by presentation time. Only then does it start the assembler, whose callback adds the
 * chosen unit as each sample passes through. The callback works on pointers into the list of
 * original frames, so that list must stay unchanged until the assembler returns.
 */
#include "video/dolbyvision/DolbyVisionRPUCarrier.h"

#include "platform/mp4/DolbyVisionConfiguration.h"
#include "platform/mp4/MovieAssembler.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/MappedFile.h"
#include "video/dolbyvision/DolbyVisionComparison.h"
#include "video/dolbyvision/DolbyVisionContainerReader.h"
#include "video/movie/MovieSampleTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fs = std::filesystem;

namespace shrinkwell::DolbyVisionRPUCarrier {

namespace {

using Bytes = std::vector<std::uint8_t>;

struct SourceFrame {
    double time = 0;
    std::optional<Bytes> rpu; // the NAL unit as stored, header included
};

// Returns the frames in presentation order and sets timeBase to the source's tick length.
std::vector<SourceFrame> sourceFrames(const fs::path& source, TimeBase& timeBase) {
    auto table = MovieSampleTable::video(source);
    if (table.timescale <= 0) throw MovieSampleTable::ReadError("time scale");
    timeBase = {1, table.timescale};
    MappedFile mapped(source);
    auto bytes = mapped.bytes();
    std::vector<SourceFrame> frames;
    frames.reserve(table.samples.size());
    for (const auto& s : table.samples) {
        if (s.offset < 0 || s.size < 0 || std::uint64_t(s.offset) > bytes.size() ||
            std::uint64_t(s.size) > bytes.size() - std::uint64_t(s.offset))
            throw MovieSampleTable::ReadError("sample outside the file");
        auto unit = DolbyVisionContainerReader::lastRPUUnit(bytes.subspan(std::size_t(s.offset), std::size_t(s.size)),
                                                            int(table.nalLengthSize));
        // Copies the unit because the view points into the mapping, which ends with this function.
        frames.push_back({timeBase.seconds(s.presentation), unit ? std::optional<Bytes>(Bytes(unit->begin(), unit->end()))
                                                                 : std::nullopt});
    }
    // Samples come in decode order, while matchingFrame does a binary search and needs ascending
    // times.
    std::stable_sort(frames.begin(), frames.end(), [](const SourceFrame& a, const SourceFrame& b) { return a.time < b.time; });
    return frames;
}

// The payload of a box of the first video sample entry of a movie, if it has one.
std::optional<Bytes> videoEntryBox(const fs::path& movie, std::string_view type) {
    using namespace MovieStructure;
    auto moov = movieBox(movie);
    for (const auto& trak : children(moov.payload)) {
        auto mdia = trak.type == "trak" ? firstChild(trak.payload, "mdia") : std::nullopt;
        auto hdlr = mdia ? firstChild(mdia->payload, "hdlr") : std::nullopt;
        // The handler type follows eight bytes of version, flags and a predefined field. Tracks of
        // other kinds are skipped; the first video track settles the result, found or not.
        if (!hdlr || hdlr->payload.size() < 12 || fourCC(hdlr->payload, 8) != "vide") continue;
        auto minf = firstChild(mdia->payload, "minf");
        auto stbl = minf ? firstChild(minf->payload, "stbl") : std::nullopt;
        auto stsd = stbl ? firstChild(stbl->payload, "stsd") : std::nullopt;
        // The entries start after four bytes of version and flags and a four-byte count.
        auto entries = stsd && stsd->payload.size() >= 8 ? children(stsd->payload.subspan(8)) : std::vector<Box>{};
        if (entries.empty() || entries.front().payload.size() < 78) return std::nullopt;
        // A video sample entry has 78 bytes of fixed fields before its child boxes.
        auto found = firstChild(entries.front().payload.subspan(78), type);
        if (!found) return std::nullopt;
        return Bytes(found->payload.begin(), found->payload.end());
    }
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> matchingFrame(const std::vector<double>& sourceTimes, double time, double tolerance,
                                         std::optional<double> window) {
    // Finds the earliest time not below the tolerance range; if that one is too late, no other
    // lies within the range either.
    auto later = std::lower_bound(sourceTimes.begin(), sourceTimes.end(), time - tolerance);
    if (later != sourceTimes.end() && std::abs(*later - time) <= tolerance) return std::size_t(later - sourceTimes.begin());
    if (!window) return std::nullopt;
    // A later frame wins over a nearer earlier one. With source times 0.033 and 0.050, a copy time
    // of 0.040 and a window of 0.018, the frame at 0.050 is taken.
    later = std::lower_bound(sourceTimes.begin(), sourceTimes.end(), time);
    if (later != sourceTimes.end() && *later - time <= *window) return std::size_t(later - sourceTimes.begin());
    if (later != sourceTimes.begin() && time - *(later - 1) <= *window) return std::size_t(later - sourceTimes.begin() - 1);
    return std::nullopt;
}

namespace {

// How long the original's first video track shows, by its track header; none when unknown.
std::optional<double> shownVideoSeconds(const fs::path& source) {
    auto tracks = readOrAbsent([&] { return MovieStructure::tracks(source); });
    if (!tracks) return std::nullopt;
    for (const auto& t : *tracks)
        if (t.handlerType == "vide") return t.duration;
    return std::nullopt;
}

} // namespace

Result carry(const fs::path& source, const fs::path& encoded, const fs::path& destination,
             std::optional<double> retimedTo, std::stop_token token) {
    TimeBase sourceTimeBase;
    const auto original = sourceFrames(source, sourceTimeBase);
    std::vector<double> originalTimes;
    // Keeps the order of original, so an index found in the times is also valid for the frames.
    for (const auto& f : original) originalTimes.push_back(f.time);

    const auto copyTable = MovieSampleTable::video(encoded);
    const auto tracks = MovieStructure::tracks(encoded);
    auto video = std::find_if(tracks.begin(), tracks.end(), [](const MovieTrack& t) { return t.handlerType == "vide"; });
    // The assembler numbers the samples of the whole track; the table holds those inside the edit
    // window. Only when they are the same can a frame's time be known by its number.
    if (video == tracks.end() || copyTable.timescale <= 0 || copyTable.nalLengthSize <= 0 ||
        std::int64_t(copyTable.samples.size()) != video->sampleCount)
        throw MovieSampleTable::ReadError("encoded frames outside the edit window");
    const TimeBase copyTimeBase{1, copyTable.timescale};

    const double tolerance = std::max(sourceTimeBase.seconds(1), copyTimeBase.seconds(1)) / 2 + 1e-9;
    std::optional<double> window;
    // A rate of zero or less counts as not retimed, which also keeps the divisor in retimedWindow
    // positive.
    if (retimedTo && *retimedTo > 0) window = DolbyVisionComparison::retimedWindow(*retimedTo, sourceTimeBase, copyTimeBase);
    // An original that starts less than one frame after 0 was moved to 0 by the encode.
    double offset = 0;
    if (original.size() >= 2 && !window) {
        double first = std::numeric_limits<double>::infinity();
        // Takes the minimum because the first sample in decode order need not be the first one
        // shown.
        for (const auto& s : copyTable.samples) first = std::min(first, copyTimeBase.seconds(s.presentation));
        double t0 = original[0].time, d = original[1].time - t0;
        // The offset is added to the copy's times: with originals at 0.020 and 0.062 s, copy
        // frames at 0 and 0.042 s land exactly on them.
        if (d > 0 && t0 > tolerance && t0 < d && std::abs(first) <= tolerance) offset = t0;
    }

    Result result;
    result.frames = copyTable.samples.size();
    // One entry per copy sample, in the table's order, which the callback looks up by sample
    // number. A null entry leaves the sample without an RPU.
    std::vector<const Bytes*> rpus(copyTable.samples.size(), nullptr);
    for (std::size_t i = 0; i < copyTable.samples.size(); ++i) {
        double time = copyTimeBase.seconds(copyTable.samples[i].presentation) + offset;
        if (auto k = matchingFrame(originalTimes, time, tolerance, window); k && original[*k].rpu) {
            rpus[i] = &*original[*k].rpu;
            ++result.framesWithRPU;
        }
    }

    const int lengthSize = int(copyTable.nalLengthSize);
    std::vector<MovieAssembler::TrackInput> inputs;
    for (const auto& t : tracks) {
        MovieAssembler::TrackInput input{encoded, t.trackID};
        // Compares addresses, so t must stay a reference into tracks. Only the first video track
        // gets the additions; the other tracks are passed on as they are.
        if (&t == &*video) {
            input.onSample = [&](std::uint64_t index, Bytes& sample) {
                // A sample that already carries an RPU is left alone, so none gets a second one.
                if (index >= rpus.size() || !rpus[index] || DolbyVisionConfiguration::carriesRPU(sample, lengthSize)) return;
                const Bytes& unit = *rpus[index];
                // Writes the length big-endian in the track's own prefix size: a unit of 300 bytes
                // with a four-byte prefix gets 00 00 01 2C. The unit goes at the very end because
                // lastRPUUnit accepts an RPU only as the last non-empty unit.
                for (int k = lengthSize - 1; k >= 0; --k) sample.push_back(std::uint8_t(unit.size() >> (8 * k)));
                sample.insert(sample.end(), unit.begin(), unit.end());
            };
            if (auto amve = videoEntryBox(source, "amve")) input.sampleEntryAdditions.emplace_back("amve", std::move(*amve));
            // The encoder shows the last frame whole; the original's edit list may show it in part.
            input.shownFor = shownVideoSeconds(source);
        }
        inputs.push_back(std::move(input));
    }
    // The callback refers to local variables of this function, so the assembler must be done with
    // it before carry returns.
    MovieAssembler::assemble(inputs, destination, token);
    return result;
}

} // namespace shrinkwell::DolbyVisionRPUCarrier
