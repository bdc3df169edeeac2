/*
 * Decides whether a re-encoded Live Photo video may replace the original. Facts are first gathered
 * from both movies, by way of the box structure, libav and a media probe, and a separate function
 * then turns them into a verdict without touching the files. Most reads that fail become absent or
 * empty values instead of errors, so the rules have to say what an absent value means. The
 * original is read before the copy, because what it contains decides which checks the copy has to
 * face. A standalone pair check serves both this validation and direct callers.
 */
#include "video/live/LivePairValidation.h"

#include "model/media/SpaceSaving.h"
#include "platform/image/ImageFile.h"
#include "platform/media/MovieReader.h"
#include "platform/media/TrackDemuxer.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/Text.h"
#include "tools/MediaProbe.h"
#include "tools/SystemMediaCheck.h"
#include "video/transcode/CopyChecks.h"
#include "video/live/LivePhotoPipeline.h"
#include "platform/mp4/MovieStructure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fs = std::filesystem;

namespace shrinkwell::LivePhotoPipeline {

namespace {

constexpr const char* stillImageTimeKey = "com.apple.quicktime.still-image-time";

// The pattern must consume exactly two doubles. Text beyond 127 characters is cut off.
std::string format(const char* pattern, double a, double b) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

std::string size(const LiveVideoFormat& f) { return std::to_string(f.width) + "×" + std::to_string(f.height); }

Seconds durationOf(const fs::path& movie) {
    // Two layers can be empty: the outer one when the movie cannot be read, the inner one when it
    // states no duration. Both end as zero.
    return readOrAbsent([&] { return media::MediaAsset::open(movie).duration(); }).value_or(std::nullopt).value_or(Seconds::zero());
}

// The movie's own track ids mapped to libav's stream indexes.
std::optional<int> streamOf(const media::MovieReader& reader, std::int64_t trackID) {
    for (const auto& t : reader.tracks())
        if (t.trackID == trackID) return t.stream;
    return std::nullopt;
}

// A timed-metadata sample is a run of boxes, each typed by the 1-based place of its key in the
// track's key table.
bool holdsItem(const AVPacket& packet, std::uint32_t localKey) {
    ByteView data(packet.data, std::size_t(packet.size));
    auto items = MovieStructure::children(data);
    // The box type is compared as a plain number, not as four letters: the first key of the table
    // matches a box whose type is 1.
    return std::any_of(items.begin(), items.end(), [&](const auto& item) { return item.rawType == localKey; });
}

// Gives the time of the first packet, in the demuxer's order, that has both a time stamp and the
// wanted item. Packets without a stamp are passed over, as they could not place the mark.
std::optional<double> firstMarkIn(const fs::path& movie, int stream, std::uint32_t localKey) {
    media::TrackDemuxer demuxer(movie, stream, std::nullopt);
    while (media::PacketPtr packet = demuxer.next())
        if (packet->pts != AV_NOPTS_VALUE && holdsItem(*packet, localKey)) return demuxer.seconds(packet->pts);
    return std::nullopt;
}

// Whether a movie's still-image time is read: only a copy whose original has one must keep it.
enum class StillImageTime { skip, read };

// Used for both movies, so that each fact is measured the same way on either side. A failed probe
// leaves that field empty, and verdict then skips the colour comparison.
VideoFacts factsOf(const Toolchain& tools, const fs::path& movie, StillImageTime stillTime, std::stop_token token) {
    VideoFacts f;
    f.identifier = contentIdentifierOfVideo(movie);
    f.duration = durationOf(movie);
    f.format = LiveVideoFormat::read(movie);
    f.probe = readOrAbsent([&] { return MediaProbe{tools}.probe(movie, token); });
    f.timedMetadataKeys = timedMetadataKeys(movie);
    f.metadataLinks = metadataLinks(movie);
    if (stillTime == StillImageTime::read) f.stillImageTime = stillImageTime(movie);
    f.audioTracks = audioTrackCount(movie);
    f.bytes = SpaceSaving::fileSize(movie);
    return f;
}

// Each link of the original's metadata that the copy does not have as it is, "key (type → targets)".
// Every type of reference the original holds is compared, so a link that is lost or names another
// track counts; a key the copy lost is reported as a lost track instead.
std::vector<std::string> linksLost(const MetadataLinks& original, const VideoFacts& video) {
    std::vector<std::string> lost;
    for (const auto& [key, links] : original) {
        if (!video.timedMetadataKeys.count(key)) continue;
        const auto copy = video.metadataLinks.find(key);
        for (const auto& [type, targets] : links) {
            // The order of the tests matters: the iterator is checked before it is used, and count
            // guards at, which would throw for a missing type. The target sets must be equal, so
            // an added target counts as a change too.
            const bool kept = copy != video.metadataLinks.end() && copy->second.count(type) && copy->second.at(type) == targets;
            if (!kept) lost.push_back(key + " (" + type + " → " + joined({targets.begin(), targets.end()}, " + ") + ")");
        }
    }
    return lost;
}

// A referenced track as its handler and place among the tracks of that handler.
std::string trackName(const std::vector<MovieTrack>& tracks, std::int64_t trackID) {
    const auto track = std::find_if(tracks.begin(), tracks.end(), [&](const auto& t) { return t.trackID == trackID; });
    if (track == tracks.end()) return "no track";
    // Names a track by position because a copy may number its tracks differently. Among handlers
    // vide, soun, meta, meta, the fourth track is "meta 2"; the range includes the track itself,
    // so counting starts at 1.
    const auto place = std::count_if(tracks.begin(), track + 1, [&](const auto& t) { return t.handlerType == track->handlerType; });
    return track->handlerType + " " + std::to_string(place);
}

} // namespace

// Works on the facts alone and collects the problems it finds, so that one failure can report
// several. The exception is an unreadable format, which returns at once.
Verdict verdict(const PairFacts& facts) {
    const VideoFacts &original = facts.original, &video = facts.video;
    std::vector<std::string> problems;
    const bool paired = facts.photoIdentifier.has_value();
    // A video without an identifier compares unequal to the photo's, so a lost identifier and a
    // changed one are both caught here.
    if (paired && video.identifier != facts.photoIdentifier)
        problems.push_back("the video lost the Live Photo identifier (" + video.identifier.value_or("missing") +
                           " instead of " + *facts.photoIdentifier + ")");
    if (std::chrono::abs(video.duration - original.duration) > Seconds(0.1))
        problems.push_back(format("the video is %.2f s instead of %.2f s", video.duration.count(), original.duration.count()));
    // The checks below dereference both formats, so this must come before them. Problems gathered
    // so far are replaced by this single one.
    if (!original.format || !video.format) return Verdict::failed({"the system could not read the Live Photo video format"});

    // Checked only when the original has the box; a copy that gains one is not faulted for it.
    if (original.format->ambientViewing && video.format->ambientViewing != original.format->ambientViewing)
        problems.push_back("the Live Photo video lost or changed its ambient viewing environment (amve)");
    if (video.format->width != original.format->width || video.format->height != original.format->height)
        problems.push_back("the video frame is " + size(*video.format) + " instead of " + size(*original.format));
    if (original.probe && video.probe)
        for (auto& text : CopyChecks::colourProblems(*original.probe, *video.probe)) problems.push_back(std::move(text));

    std::vector<std::string> lost;
    // std::set_difference needs sorted input, which std::set provides. It runs one way only: keys
    // that the copy has in addition are not reported.
    std::set_difference(original.timedMetadataKeys.begin(), original.timedMetadataKeys.end(),
                        video.timedMetadataKeys.begin(), video.timedMetadataKeys.end(), std::back_inserter(lost));
    if (!lost.empty()) problems.push_back("the video lost metadata tracks: " + joined(lost, ", "));
    if (auto unlinked = linksLost(original.metadataLinks, video); !unlinked.empty())
        problems.push_back("the video's metadata tracks are no longer linked as the original's are: " + joined(unlinked, ", "));

    // An original without a mark asks nothing of the copy. Otherwise a shift of up to 0.02 s is
    // accepted: 1.50 s to 1.51 s passes, 1.50 s to 1.53 s is reported.
    if (original.stillImageTime) {
        if (!video.stillImageTime)
            problems.push_back("the video lost the key photo mark");
        else if (std::abs(*video.stillImageTime - *original.stillImageTime) > 0.02)
            problems.push_back(format("the key photo mark moved from %.2f s to %.2f s", *original.stillImageTime,
                                      *video.stillImageTime));
    }
    problems.insert(problems.end(), facts.decodeProblems.begin(), facts.decodeProblems.end());
    if (video.audioTracks != original.audioTracks) {
        if (video.audioTracks == 0)
            problems.push_back("the video lost its sound");
        else
            problems.push_back("the video has " + std::to_string(video.audioTracks) + " sound tracks instead of " +
                               std::to_string(original.audioTracks));
    }
    if (paired && facts.pairRefusal)
        problems.push_back("the system does not accept the photo and the new video as one Live Photo: " + *facts.pairRefusal);

    // Size is weighed only after the list of problems proves empty, so "not worth it" is said only
    // of a copy that passed the checks above.
    if (!problems.empty()) return Verdict::failed(std::move(problems));
    if (auto reason = SpaceSaving::savingProblem(original.bytes, video.bytes))
        return Verdict::notWorthIt(std::move(*reason));
    return Verdict::ok();
}

Verdict validate(const Toolchain& tools, const fs::path& photo, const fs::path& originalVideo, const fs::path& video,
                 std::stop_token token) {
    PairFacts facts;
    facts.photoIdentifier = contentIdentifierOfPhoto(tools, photo);
    // An empty identifier is treated as none, which makes verdict skip the identifier and pairing
    // rules.
    if (facts.photoIdentifier && facts.photoIdentifier->empty()) facts.photoIdentifier.reset();
    facts.original = factsOf(tools, originalVideo, StillImageTime::read, token);
    // Depends on the line before: the copy is searched for the mark only when the original turned
    // out to have one.
    facts.video = factsOf(tools, video, facts.original.stillImageTime ? StillImageTime::read : StillImageTime::skip, token);
    // An unreadable format ends the check before the slower decoding and pairing steps.
    if (facts.original.format && facts.video.format) {
        // Whether sound is expected is taken from the original, not from the copy under test.
        facts.decodeProblems = SystemMediaCheck::problems(video, facts.original.audioTracks > 0, token);
        if (facts.photoIdentifier) facts.pairRefusal = pairProblem(tools, photo, video);
    }
    return verdict(facts);
}

// Merges the keys of all tracks, so a key held by two tracks appears once. A movie whose structure
// cannot be read yields an empty set.
std::set<std::string> timedMetadataKeys(const fs::path& movie) {
    std::set<std::string> keys;
    for (const auto& track : readOrAbsent([&] { return MovieStructure::tracks(movie); }).value_or(std::vector<MovieTrack>{}))
        keys.insert(track.metadataKeys.begin(), track.metadataKeys.end());
    return keys;
}

MetadataLinks metadataLinks(const fs::path& movie) {
    MetadataLinks links;
    const auto tracks = readOrAbsent([&] { return MovieStructure::tracks(movie); }).value_or(std::vector<MovieTrack>{});
    // Only tracks with metadata keys contribute, since links are filed under each key. Tracks that
    // share a key have their targets merged.
    for (const auto& track : tracks)
        for (const auto& [type, ids] : track.references)
            for (const auto& key : track.metadataKeys)
                for (const auto id : ids) links[key][type].insert(trackName(tracks, id));
    return links;
}

// Needs both views of the movie: the boxes give the key table, and libav's reader gives the stream
// to demux. If either fails to open, no time is returned.
std::optional<double> stillImageTime(const fs::path& movie) {
    auto tracks = readOrAbsent([&] { return MovieStructure::tracks(movie); });
    auto reader = readOrAbsent([&] { return media::MovieReader::open(movie); });
    if (!tracks || !reader) return std::nullopt;
    for (const auto& track : *tracks) {
        auto key = std::find(track.metadataKeys.begin(), track.metadataKeys.end(), stillImageTimeKey);
        auto stream = streamOf(*reader, track.trackID);
        if (key == track.metadataKeys.end() || !stream) continue;
        // Turns the position in the vector into the 1-based number used inside the samples: the
        // second key becomes 2.
        auto localKey = std::uint32_t(key - track.metadataKeys.begin() + 1);
        // A track that fails to read or holds no mark does not end the search; the next one is
        // tried.
        if (auto mark = readOrAbsent([&] { return firstMarkIn(movie, *stream, localKey); }).value_or(std::nullopt))
            return mark;
    }
    return std::nullopt;
}

// A movie that cannot be opened counts as 0 tracks, the same as a silent one.
int audioTrackCount(const fs::path& movie) {
    auto asset = readOrAbsent([&] { return media::MediaAsset::open(movie); });
    return asset ? int(asset->tracks(media::TrackKind::audio).size()) : 0;
}

// Stops at the first obstacle and returns its description; an empty result means that the pair is
// accepted. The identifier is required to be present before it is compared, since two missing ones
// would otherwise count as equal.
std::optional<std::string> pairProblem(const Toolchain& tools, const fs::path& photo, const fs::path& video) {
    if (!ImageFile::open(photo)) return "the photo cannot be read";
    if (!readOrAbsent([&] { return media::MediaAsset::open(video); })) return "the video cannot be read";
    auto identifier = contentIdentifierOfPhoto(tools, photo);
    if (!identifier || identifier->empty()) return "the photo has no Live Photo identifier";
    if (identifier != contentIdentifierOfVideo(video)) return "the video does not carry the photo's Live Photo identifier";
    if (!timedMetadataKeys(video).count(stillImageTimeKey)) return "the video has no key photo track (" + std::string(stillImageTimeKey) + ")";
    return std::nullopt;
}

bool isValidPair(const Toolchain& tools, const fs::path& photo, const fs::path& video) {
    return !pairProblem(tools, photo, video);
}

} // namespace shrinkwell::LivePhotoPipeline
