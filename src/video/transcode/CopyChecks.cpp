/*
 * Compares facts about an original and its copy and puts each difference into words. The checks
 * are separate functions without shared state, so they need no fixed order; an empty list or no
 * value means there is nothing to report, which includes cases where the original lacks the thing
 * compared. They work on probe results, track lists, bitmaps or times handed in, except that
 * frameCountProblem opens the two movies itself once their counts differ. Differences that a
 * re-encode may bring about, such as equivalent matrices or small timing shifts, are let through
 * by explicit tolerances.
 */
#include "video/transcode/CopyChecks.h"

#include "runtime/ReadOrAbsent.h"
#include "runtime/Text.h"
#include "runtime/Utf8.h"
#include "tools/ExifDateTime.h"
#include "video/movie/MovieSampleTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace shrinkwell::CopyChecks {

namespace {
bool absent(const std::string& tag) { return tag.empty() || tag == "unknown" || tag == "unspecified"; }
// Both names stand for the same BT.601 coefficients, so swapping one for the other does not change
// a colour.
bool interchangeable(const std::string& matrix) { return matrix == "bt470bg" || matrix == "smpte170m"; }
// The picture's grey levels (0-255) on a 16 x 16 grid, whatever its shape, so that pictures of any
// size and either shape compare sample by sample.
std::vector<double> greyGrid(const Bitmap& picture) {
    constexpr int side = 16;
    const auto small = resampledLanczos(eightBit(picture), side, side);
    // An empty grid makes the upright comparison 0, and firstFrameProblem then skips its search
    // for a turn.
    if (!small) return {};
    std::vector<double> grey;
    const std::size_t channels = std::size_t(small->channels);
    for (std::size_t i = 0; i + channels <= small->pixels.size(); i += channels) {
        const std::uint8_t* p = &small->pixels[i];
        // Weighted as BT.601 luma for colour pictures; with fewer than three channels the first
        // one is already the grey level.
        grey.push_back(channels >= 3 ? 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] : p[0]);
    }
    return grey;
}
// The average distance per sample, in grey levels from 0 to 255; grids that are empty or differ in
// size cannot be compared and give 0.
double meanDifference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.empty() || a.size() != b.size()) return 0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / double(a.size());
}
std::string ordinal(std::size_t n) {
    static const char* const words[] = {"first", "second", "third", "fourth", "fifth"};
    // Words up to the fifth, then figures: 7 gives "number 7".
    return n >= 1 && n <= 5 ? words[n - 1] : "number " + std::to_string(n);
}
} // namespace

// Fills in missing tags so that an untagged original and a copy that states the default compare as
// equal. An untagged 1280 x 720 SDR picture counts as bt709; a 640 x 480 or HDR one stays
// unspecified, since bt709 would be a guess there.
ColourTags ColourTags::of(const ProbeResult& p) {
    bool unspecified = std::min(p.width, p.height) < 720 || p.isHDR();
    auto fill = [&](const std::string& tag) { return !absent(tag) ? tag : unspecified ? "unspecified" : "bt709"; };
    return {fill(p.colorTransfer), fill(p.colorPrimaries), fill(p.colorSpace)};
}

std::optional<int> dolbyVisionNumber(const ProbeResult& p) {
    if (!p.dolbyVisionProfile) return std::nullopt;
    // Profile 8 is joined with its compatibility number, so 8 with 4 becomes 84. Other profiles,
    // and 8 without that number, stay as they are.
    if (*p.dolbyVisionProfile == 8 && p.dolbyVisionCompatibilityID) return 80 + *p.dolbyVisionCompatibilityID;
    return *p.dolbyVisionProfile;
}

std::vector<std::string> colourProblems(const ProbeResult& source, const ProbeResult& output) {
    std::vector<std::string> texts;
    auto s = ColourTags::of(source);
    auto o = ColourTags::of(output);
    if (s.transfer != o.transfer) {
        // The particular cases come before the general HDR one, which would otherwise take PQ
        // turned into HLG and give it the vaguer text.
        if (source.colorTransfer == "smpte2084" && output.colorTransfer == "arib-std-b67")
            texts.push_back("HDR10 (PQ) became HLG: smpte2084 -> arib-std-b67");
        else if (source.colorTransfer == "iec61966-2-4")
            texts.push_back("xvYCC transfer changed (brightness differs): iec61966-2-4 -> " + o.transfer);
        else if (source.isHDR())
            texts.push_back("HDR transfer characteristic not preserved: " + source.colorTransfer + " -> " +
                            output.colorTransfer);
        else
            texts.push_back("colour transfer changed: " + s.transfer + " -> " + o.transfer);
    }
    if (s.primaries != o.primaries) texts.push_back("colour primaries changed: " + s.primaries + " -> " + o.primaries);
    if (s.matrix != o.matrix && !(interchangeable(s.matrix) && interchangeable(o.matrix)))
        texts.push_back("colour matrix changed: " + s.matrix + " -> " + o.matrix);
    // Gain and loss are judged differently: a profile the original lacked is reported at once, a
    // lost one only if keepsDolbyVision says the original's should survive.
    if (!source.dolbyVisionProfile && output.dolbyVisionProfile)
        texts.push_back("copy gained Dolby Vision " + std::to_string(*dolbyVisionNumber(output)) +
                        " the original did not have");
    if (source.keepsDolbyVision() && !output.dolbyVisionProfile) {
        auto number = dolbyVisionNumber(source);
        texts.push_back("Dolby Vision " + (number ? std::to_string(*number) : std::string()) + " lost");
    }
    return texts;
}

std::optional<std::string> firstFrameProblem(const Bitmap& original, const Bitmap& copy) {
    if (original.width < 1 || original.height < 1 || copy.width < 1 || copy.height < 1) return std::nullopt;
    // A lossy copy differs from its original by a few levels on this grid; a turned picture by tens.
    // A turn counts only where it matches at least twice as well as upright, so a plain or
    // symmetric picture never fails.
    constexpr double clearlyDifferent = 12;
    // Made once, as the copy is held against the original upright and in up to three turns.
    const auto copyGrid = greyGrid(copy);
    const double upright = meanDifference(greyGrid(original), copyGrid);
    // Orientations 6 and 8 are the two quarter turns and 3 is the half turn. With an upright
    // difference of 40, a turned original must come below 20 to count as the explanation.
    if (upright > clearlyDifferent)
        for (const int orientation : {6, 8, 3})
            if (meanDifference(greyGrid(oriented(original, orientation)), copyGrid) * 2 < upright)
                return std::string("first frame turned ") + (orientation == 3 ? "upside down" : "a quarter") +
                       " from the original's";
    const double originalAspect = double(original.width) / original.height;
    const double copyAspect = double(copy.width) / copy.height;
    // Shapes may differ by 2 %, which leaves room for sides rounded to whole or even pixels: 1920
    // x 1080 is 1.778, so about 1.742 to 1.813 passes.
    if (std::abs(copyAspect - originalAspect) <= 0.02 * originalAspect) return std::nullopt;
    char text[128];
    std::snprintf(text, sizeof text, "first frame shaped %.3f where the original's is %.3f", copyAspect, originalAspect);
    // Compared with the inverse shape, under the same 2 %: a 1080 x 1920 copy of a 1920 x 1080
    // original has 0.5625, exactly 1 / 1.778, and gets the hint.
    const bool swapped = std::abs(copyAspect - 1 / originalAspect) <= 0.02 / originalAspect;
    return std::string(text) + (swapped ? " (its sides swapped)" : "");
}

std::vector<std::string> ambientViewingProblems(const ProbeResult& source, const ProbeResult& output) {
    // Only what the original had is checked; an environment found in the copy alone is not
    // reported.
    if (!source.ambientViewingEnvironment) return {};
    if (!output.ambientViewingEnvironment) return {"ambient viewing environment (amve) lost"};
    if (*source.ambientViewingEnvironment != *output.ambientViewingEnvironment)
        return {"ambient viewing environment (amve) changed: " + *source.ambientViewingEnvironment + " -> " +
                *output.ambientViewingEnvironment};
    return {};
}

std::optional<std::string> frameCountProblem(const std::filesystem::path& source, const std::filesystem::path& destination,
                                             const std::vector<MovieTrack>& sourceTracks,
                                             const std::vector<MovieTrack>& destinationTracks) {
    auto firstVideo = [](const std::vector<MovieTrack>& tracks) -> const MovieTrack* {
        for (const auto& t : tracks)
            if (t.handlerType == "vide") return &t;
        return nullptr;
    };
    const MovieTrack* s = firstVideo(sourceTracks);
    if (!s || s->sampleCount < 1) return std::nullopt;
    const MovieTrack* d = firstVideo(destinationTracks);
    // A copy without a video track is left to trackListProblems, which reports lost tracks.
    if (!d || d->sampleCount == s->sampleCount) return std::nullopt;
    // An unreadable table cannot excuse the difference.
    const auto a = readOrAbsent([&] { return MovieSampleTable::video(source); });
    // The copy's table is read only if the original's could be, since one alone decides nothing.
    const auto b = a ? readOrAbsent([&] { return MovieSampleTable::video(destination); }) : std::nullopt;
    if (a && b) {
        auto na = std::int64_t(a->samples.size()), nb = std::int64_t(b->samples.size());
        // Each side may fall short of the other by its own number of partial samples. An original
        // with 300 samples and 2 partial ones accepts a copy with 302, but not one with 303.
        if (na + a->partialSamples >= nb && nb + b->partialSamples >= na) return std::nullopt;
    }
    return "frame count changed: " + std::to_string(s->sampleCount) + " -> " + std::to_string(d->sampleCount);
}

// Compares the first video and the first sound track of each side, allowing one frame plus a
// millisecond, about 0.034 s at 30 frames per second.
std::vector<std::string> trackDurationProblems(const std::vector<MovieTrack>& sourceTracks,
                                               const std::vector<MovieTrack>& copyTracks, double frameSeconds) {
    auto first = [](const std::vector<MovieTrack>& tracks, const std::string& handler) -> const MovieTrack* {
        for (const auto& t : tracks)
            if (t.handlerType == handler) return &t;
        return nullptr;
    };
    std::vector<std::string> texts;
    // A millisecond more for time scales that cannot state the original's length exactly.
    const double tolerance = frameSeconds + 0.001;
    for (const auto& [handler, name] : {std::pair<std::string, std::string>{"vide", "video"}, {"soun", "sound"}}) {
        const MovieTrack* s = first(sourceTracks, handler);
        const MovieTrack* d = first(copyTracks, handler);
        // A lost track or an unknown duration gives no finding here.
        if (!s || !d || !s->duration || !d->duration) continue;
        // Negative when the copy is shorter: 9.95 s against 10 s is -0.05, worded as "ends 0.050 s
        // earlier".
        double difference = *d->duration - *s->duration;
        if (std::abs(difference) <= tolerance) continue;
        char text[160];
        std::snprintf(text, sizeof text, "the %s track %s %.3f s %s than the original's (%.3f s instead of %.3f s)",
                      name.c_str(), difference < 0 ? "ends" : "runs", std::abs(difference),
                      difference < 0 ? "earlier" : "longer", *d->duration, *s->duration);
        texts.push_back(text);
    }
    return texts;
}

// Counts tracks by kind name and not by handler code, so a subtitle track rewritten from text to
// sbtl still counts as present. Extra tracks in the copy are not reported.
std::vector<std::string> trackListProblems(const std::vector<MovieTrack>& source, const std::vector<MovieTrack>& copy,
                                           const std::vector<MovieTrack>& excused) {
    std::map<std::string, int> expected, present; // by kind name, in text order
    // Hint tracks are not expected to survive.
    for (const auto& t : source)
        if (t.handlerType != "hint") ++expected[trackKindName(t.handlerType)];
    // Each excused track lowers the number expected: of three sound tracks with one excused, two
    // must remain, and a copy with one gets "1 of 2 sound tracks were lost".
    for (const auto& t : excused) --expected[trackKindName(t.handlerType)];
    for (const auto& t : copy) ++present[trackKindName(t.handlerType)];
    std::vector<std::string> texts;
    for (const auto& [kind, count] : expected) {
        // A kind missing from the copy is created here with a count of 0.
        const int found = present[kind];
        if (found >= count) continue;
        texts.push_back(count == 1 ? "the " + kind + " track was lost"
                                   : std::to_string(count - found) + " of " + std::to_string(count) + " " + kind +
                                         " tracks were lost");
    }
    return texts;
}

std::string trackKindName(const std::string& handlerType) {
    static const std::map<std::string, std::string> names{
        {"vide", "video"},    {"soun", "sound"},    {"sbtl", "subtitle"}, {"subt", "subtitle"}, {"text", "subtitle"},
        {"clcp", "caption"},  {"meta", "metadata"}, {"tmcd", "timecode"}, {"auxv", "depth"},
    };
    auto known = names.find(handlerType);
    // An unknown code is shown in quotes, cleaned first because its four bytes come from the movie
    // and need not be valid UTF-8.
    return known != names.end() ? known->second : "“" + sanitizeUtf8(handlerType) + "”";
}

std::vector<std::string> trackHeaderProblems(const std::vector<TrackHeaders>& source, const std::vector<TrackHeaders>& copy) {
    // The n-th track of a kind answers for the original's n-th track of that kind.
    std::map<std::string, std::vector<const TrackHeaders*>> originals;
    // The pointers refer to elements of `source`, which outlives the map.
    for (const auto& t : source) originals[t.handlerType].push_back(&t);
    std::map<std::string, std::size_t> seen;
    std::vector<std::string> texts;
    for (const auto& d : copy) {
        const auto& same = originals[d.handlerType];
        // The counter advances for every track of the copy, including those skipped below, so
        // later tracks keep their place.
        const std::size_t n = seen[d.handlerType]++;
        // The copy has more tracks of this type than the original, so there is nothing to compare
        // this one with.
        if (n >= same.size()) continue;
        const TrackHeaders* s = same[n];
        // The position is named only where the original has several tracks of the type: "second
        // sound track", but plain "video track" for a single one.
        const std::string name = (same.size() > 1 ? ordinal(n + 1) + " " : std::string()) + trackKindName(d.handlerType);
        if (s->created != d.created || s->modified != d.modified)
            texts.push_back("the " + name + " track's creation and modification dates differ from the original's");
        if (s->language != d.language)
            texts.push_back("the " + name + " track's language changed: " + s->languageText() + " -> " + d.languageText());
        if (s->handlerName != d.handlerName)
            texts.push_back("the " + name + " track's handler name changed: “" + s->nameText() + "” -> “" + d.nameText() + "”");
    }
    return texts;
}

std::optional<std::string> timedMetadataProblem(const std::vector<std::string>& expectedKeys,
                                                const std::vector<MovieTrack>& copyTracks) {
    // Keys are pooled over the timed metadata tracks, so a key may have moved to another track
    // without counting as missing.
    std::set<std::string> present;
    for (const auto& t : copyTracks)
        if (t.sampleEntryType == "mebx") present.insert(t.metadataKeys.begin(), t.metadataKeys.end());
    std::set<std::string> missing; // ordered by byte value, as the keys are plain ASCII
    // Collecting into a set names a key once even when several original tracks asked for it.
    for (const auto& k : expectedKeys)
        if (!present.count(k)) missing.insert(k);
    if (missing.empty()) return std::nullopt;
    return "timed metadata missing: " + joined({missing.begin(), missing.end()}, ", ");
}

std::optional<std::string> libraryDateProblem(const photos::FileFacts& source, const photos::FileFacts& copy) {
    if (!source.creationDate) return std::nullopt;
    if (!copy.creationDate) return "the capture date the library reads was lost";
    // Each date is written in its own recorded offset, or in the local zone when it has none, so a
    // change of offset alone shows in the message.
    auto shown = [](const photos::FileFacts& f) {
        return ExifDateTime::format(*f.creationDate, f.timeZoneOffset ? ExifDateTime::TimeZone::fixed(*f.timeZoneOffset)
                                                                       : ExifDateTime::TimeZone::local());
    };
    const auto apart = std::chrono::abs(*copy.creationDate - *source.creationDate);
    // The moment may move by two seconds, but the offset must match exactly: the same instant
    // recorded with another offset, or with none, is still reported because it reads as another
    // time of day.
    if (apart <= std::chrono::seconds(2) && copy.timeZoneOffset == source.timeZoneOffset) return std::nullopt;
    return "the capture date the library reads changed: " + shown(source) + " -> " + shown(copy);
}

// Takes the times by value because it sorts them; frames may arrive in storage order. The equal
// count checked first lets both lists share one index below.
std::optional<std::string> frameTimingProblem(std::vector<double> original, std::vector<double> copy, double tolerance) {
    if (original.size() != copy.size())
        return "the copy has " + std::to_string(copy.size()) + " frames instead of " + std::to_string(original.size());
    if (original.empty()) return std::nullopt;
    std::sort(original.begin(), original.end());
    std::sort(copy.begin(), copy.end());
    std::size_t off = 0;
    // Times are measured from each side's first frame, so a constant shift does not count. With 0,
    // 0.04, 0.08 against 1.00, 1.04, 1.10 and a tolerance of 0.01, only the third frame is off, by
    // 0.02.
    for (std::size_t i = 0; i < original.size(); ++i)
        if (std::abs((original[i] - original[0]) - (copy[i] - copy[0])) > tolerance) ++off;
    if (off == 0) return std::nullopt;
    return std::to_string(off) + " of " + std::to_string(original.size()) + " frames are not at the original's time";
}

} // namespace shrinkwell::CopyChecks
