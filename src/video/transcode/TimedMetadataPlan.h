#pragma once
// Which tracks of an original a copy takes from it beside the encoded video and sound. Apple
// timed-metadata tracks ("mebx") only when every key is known and they refer to nothing but the
// first video track; every other track the encode does not make (a second video, subtitles,
// timecode, other timed metadata such as Android's "mett") as it is.
#include "platform/mp4/MovieStructure.h"

namespace shrinkwell {

struct TimedMetadataPlan {
    std::vector<MovieTrack> carried;
    std::vector<MovieTrack> dropped; // unrecognised ones first, then those referring elsewhere
    std::vector<MovieTrack> asTheyAre;
    std::vector<std::string> notes;

    // What an assembled copy adds after its encoded tracks: the tracks kept as they are, then the
    // carried timed metadata.
    std::vector<MovieTrack> assembled() const;

    static const std::vector<std::string>& knownKeys();
    // The key whose values follow the picture (read by the estimates).
    static const std::vector<std::string>& pictureKeys();

    static TimedMetadataPlan make(const std::vector<MovieTrack>& sourceTracks);
    // A readable name of a timed-metadata track for notes: "scene illuminance", "orientation" ...
    static std::string title(const MovieTrack& track);
    // The titles joined with ", ".
    static std::string titles(const std::vector<MovieTrack>& tracks);
    // The keys of the tracks, track by track.
    static std::vector<std::string> keys(const std::vector<MovieTrack>& tracks);
};

} // namespace shrinkwell
