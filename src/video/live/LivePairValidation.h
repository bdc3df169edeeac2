#pragma once
// Whether a re-encoded Live Photo video may take the original's place beside its still: the
// shared identifier, duration, format, ambient viewing environment, frame size, colour
// description, timed metadata and its link to the picture, key photo mark, decoding, sound and
// pairing, and then whether it saves enough space.
// Validation never throws for what it finds; only CancelledError passes through.
#include "model/media/ProbeResult.h"
#include "runtime/Dates.h"
#include "tools/Toolchain.h"
#include "video/live/LiveVideoFormat.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::LivePhotoPipeline {

struct Verdict {
    enum class Kind { ok, notWorthIt, failed };
    Kind kind = Kind::ok;
    std::vector<std::string> texts; // notWorthIt: the one reason; failed: the problems in the order found

    static Verdict ok() { return {}; }
    static Verdict notWorthIt(std::string reason) { return {Kind::notWorthIt, {std::move(reason)}}; }
    static Verdict failed(std::vector<std::string> problems) { return {Kind::failed, std::move(problems)}; }
    bool operator==(const Verdict&) const = default;
};

// Per key of a movie's timed-metadata tracks: each type of track reference those tracks hold
// ("cdsc", "cdep") and the tracks it names, each as its handler and place among the tracks of that
// handler ("vide 1"), so that a copy numbering its tracks otherwise compares equal.
using MetadataLinks = std::map<std::string, std::map<std::string, std::set<std::string>>>;

// What the checks read of one video; what cannot be read is neutral (absent, 0, empty).
struct VideoFacts {
    std::optional<std::string> identifier;
    Seconds duration{0};
    std::optional<LiveVideoFormat> format;
    std::optional<ProbeResult> probe; // the colour tags as the video road's check reads them
    std::set<std::string> timedMetadataKeys;
    MetadataLinks metadataLinks;
    std::optional<double> stillImageTime; // seconds
    int audioTracks = 0;
    std::int64_t bytes = 0;
};

struct PairFacts {
    std::optional<std::string> photoIdentifier;
    VideoFacts original, video;
    std::vector<std::string> decodeProblems; // the system's decode check of the new video
    std::optional<std::string> pairRefusal;  // what the pair lacks; consulted only when the photo has an identifier
};

// The checks in their order over facts already read. Pure.
Verdict verdict(const PairFacts& facts);

// Reads the facts of the still, the original video and the new one, and judges them.
Verdict validate(const Toolchain& tools, const std::filesystem::path& photo, const std::filesystem::path& originalVideo,
                 const std::filesystem::path& video, std::stop_token token);

// The keys that the movie's timed-metadata tracks declare ("com.apple.quicktime.live-photo-info").
std::set<std::string> timedMetadataKeys(const std::filesystem::path& movie);
// The references of the movie's timed-metadata tracks: without the links the original has (the
// track it describes, the track it depends on) a reader does not tie the key photo mark to the
// picture. Keys of tracks without references are left out; empty when the tracks cannot be read.
MetadataLinks metadataLinks(const std::filesystem::path& movie);
// The time of the first sample that holds the still-image-time item; absent when none or unreadable.
std::optional<double> stillImageTime(const std::filesystem::path& movie);
// 0 when the tracks cannot be read.
int audioTrackCount(const std::filesystem::path& movie);

// Whether the still and the video form one Live Photo the way our photo library pairs them: both
// files open, they carry the same identifier, and the video marks its key photo.
// What keeps the still and the video from being one Live Photo, in words; none when they pair.
std::optional<std::string> pairProblem(const Toolchain& tools, const std::filesystem::path& photo,
                                       const std::filesystem::path& video);
bool isValidPair(const Toolchain& tools, const std::filesystem::path& photo, const std::filesystem::path& video);

} // namespace shrinkwell::LivePhotoPipeline
