#pragma once
#include "platform/mp4/MovieStructure.h"

namespace shrinkwell {

// Which Apple timed-metadata tracks ("mebx") of an original a copy may carry: only tracks whose
// every key is known and that refer to nothing but the first video track.
struct TimedMetadataPlan {
    std::vector<MovieTrack> carried;
    std::vector<MovieTrack> dropped; // unrecognised ones first, then those referring elsewhere
    std::vector<std::string> notes;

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
