#include "platform/mp4/TrackCut.h"

#include "platform/mp4/HeaderFields.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell::MovieAssembler {

using namespace MovieStructure;

namespace {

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

} // namespace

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

} // namespace shrinkwell::MovieAssembler
