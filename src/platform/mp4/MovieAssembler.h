#pragma once
// Builds QuickTime movies from tracks of other movies without decoding them: new movies from
// chosen tracks (sample bytes streamed from the sources, never held whole), track references
// added in place, and stretches cut out of a movie. The same operations back the
// shrinkwell-mp4box program; every failure is an Error whose text is one sentence for the user,
// and no failure leaves a partial file at the destination.
#include "runtime/Error.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::MovieAssembler {

// Sees each sample of a track, in decode order, and may replace its bytes (for example to add a
// Dolby Vision RPU to each frame). Called on the assembling thread.
using SampleHook = std::function<void(std::uint64_t sampleIndex, std::vector<std::uint8_t>& sample)>;

enum class References { drop, keep };
enum class DolbyVision { asIs, profile8HLG };

struct TrackInput {
    std::filesystem::path file;
    std::int64_t trackID = 0;
    // Kept references name the new ids of the tracks they named. A named track that is not in the
    // new movie stands for the first track of its kind (handler) taken from another file, the
    // encoded video in place of the original's; with no such track it is left out of the reference.
    References references = References::drop;
    // profile8HLG declares Dolby Vision 8.4 (replacing any configuration the track had) when every
    // sample carries an RPU; otherwise the track declares none and a warning says why.
    DolbyVision dolbyVision = DolbyVision::asIs;
    SampleHook onSample;
    // Boxes (type, payload) added to each HEVC sample entry that lacks one of that type, for
    // format extensions an encoder does not write (the ambient viewing environment "amve").
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sampleEntryAdditions;
    // Seconds the track shows at most: an edit list ends it there, for an encoder that showed a
    // last frame whole that the original's edit list showed in part. Never lengthens a track.
    std::optional<double> shownFor;
};

struct Options {
    // Chunk offsets at or past this are written in a 64-bit table; lowered only by tests.
    std::uint64_t largeOffsetsFrom = std::uint64_t(1) << 32;
};

struct Result {
    std::vector<std::string> warnings;
};

// Writes `destination` (replacing it) with the given tracks in this order, numbered from 1. The
// movie header is the first file's, with the duration and next track id of the new movie.
Result assemble(const std::vector<TrackInput>& tracks, const std::filesystem::path& destination,
                std::stop_token token = {}, const Options& options = {});

// Adds `toTrack` to the `type` reference of `fromTrack` in place (the file is rewritten through a
// temporary file; chunk offsets move with a movie box that precedes the media data).
void addReference(const std::filesystem::path& movie, std::int64_t fromTrack, const std::string& type,
                  std::int64_t toTrack);

// Gives each track of `movie` the dates, language and handler name of the original's track of the
// same kind and place among its kind (the first video track's of the first video track, and so
// on), in place like addReference; a track without such a track is left as it is.
void copyTrackHeaders(const std::filesystem::path& source, const std::filesystem::path& movie);

// Moves a Keys list that a writer put under moov/udta/meta to moov/meta, where cameras keep it
// and readers look for a Live Photo's pairing identifier, in place like addReference. A movie with
// a movie-level metadata box already, or with no Keys list in its user data, is left as it is.
void moveKeysToMovieLevel(const std::filesystem::path& movie);

// Writes the stretch from `start` to `end` seconds of every track into `destination`, keeping
// track ids and references. A track with sync samples starts at the last one at or before `start`.
Result split(const std::filesystem::path& source, double start, double end, const std::filesystem::path& destination,
             std::stop_token token = {}, const Options& options = {});

} // namespace shrinkwell::MovieAssembler
