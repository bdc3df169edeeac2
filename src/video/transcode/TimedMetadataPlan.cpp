/*
 * Sorts an original's tracks into those that a copy takes over and those it leaves behind. The
 * sorting first finds the first video track, because whether timed metadata can be carried depends
 * on what it refers to. It then judges each track by handler, sample entry, keys and references,
 * and writes a note for each group of timed metadata it drops. The remaining functions turn the
 * resulting lists into input for the assembly, key lists for validation and names for the notes.
 */
#include "video/transcode/TimedMetadataPlan.h"

#include "runtime/Text.h"

#include <algorithm>

namespace shrinkwell {

namespace {
// Tracks that the encode makes (the first video, every sound track), or that the Cinematic
// assembly carries (depth), or that only describe the original's own sample layout (hint).
bool madeOrCarriedElsewhere(const MovieTrack& track, std::optional<std::int64_t> videoID) {
    // Without a video track `videoID` is empty and equals no ID. "mebx" tracks are held back here
    // because `make` judges them separately.
    return track.trackID == videoID || track.handlerType == "soun" || track.handlerType == "auxv" ||
           track.handlerType == "hint" || track.sampleEntryType == "mebx";
}

bool recognised(const std::string& key) {
    // The added dot makes only whole parts match: "com.apple.quicktime.detected-face.bounds" is
    // recognised through "com.apple.quicktime.detected-face", while
    // "com.apple.quicktime.detected-faces" is not.
    for (const auto& known : TimedMetadataPlan::knownKeys())
        if (key == known || key.starts_with(known + ".")) return true;
    return false;
}
} // namespace

const std::vector<std::string>& TimedMetadataPlan::knownKeys() {
    static const std::vector<std::string> keys{
        "com.apple.quicktime.video-orientation",  "com.apple.quicktime.detected-face",
        "com.apple.quicktime.live-photo-info",    "com.apple.quicktime.scene-illuminance",
        "com.apple.quicktime.segment-identifier", "com.apple.quicktime.cinematic-video",
        "com.apple.quicktime.aperture-float",     "com.apple.quicktime.disparity-float",
        // The moment of a Live Photo's still; its video loses the pairing without it.
        "com.apple.quicktime.still-image-time",
    };
    return keys;
}

const std::vector<std::string>& TimedMetadataPlan::pictureKeys() {
    static const std::vector<std::string> keys{"com.apple.quicktime.scene-illuminance"};
    return keys;
}

TimedMetadataPlan TimedMetadataPlan::make(const std::vector<MovieTrack>& sourceTracks) {
    TimedMetadataPlan plan;
    std::optional<std::int64_t> videoID;
    for (const auto& t : sourceTracks)
        if (t.handlerType == "vide") {
            videoID = t.trackID;
            break;
        }
    std::vector<MovieTrack> unrecognised, elsewhere;
    for (const auto& t : sourceTracks) {
        if (!madeOrCarriedElsewhere(t, videoID)) plan.asTheyAre.push_back(t);
        if (t.sampleEntryType != "mebx") continue;
        // all_of is true for an empty list, so a track without keys needs its own test or it would
        // pass as recognised.
        if (t.metadataKeys.empty() || !std::all_of(t.metadataKeys.begin(), t.metadataKeys.end(), recognised)) {
            unrecognised.push_back(t);
            // A track that is unrecognised and also refers elsewhere is thus listed and noted
            // once, as unrecognised.
            continue;
        }
        // With first video 1, references to {1} or none at all let the track be carried, while {1,
        // 2} does not. Without a video track nothing qualifies.
        bool refersElsewhere = !videoID;
        for (const auto& [type, ids] : t.references)
            for (auto id : ids) refersElsewhere |= id != videoID;
        (refersElsewhere ? elsewhere : plan.carried).push_back(t);
    }
    if (!unrecognised.empty())
        plan.notes.push_back("Apple timed metadata not kept (" + titles(unrecognised) + "): its meaning is not known");
    if (!elsewhere.empty())
        plan.notes.push_back("Apple timed metadata not kept (" + titles(elsewhere) +
                             "): it refers to a track that is not carried over");
    // The notes above read both lists, so they must be written before this empties the first.
    plan.dropped = std::move(unrecognised);
    plan.dropped.insert(plan.dropped.end(), elsewhere.begin(), elsewhere.end());
    return plan;
}

std::vector<MovieTrack> TimedMetadataPlan::assembled() const {
    std::vector<MovieTrack> tracks = asTheyAre;
    tracks.insert(tracks.end(), carried.begin(), carried.end());
    return tracks;
}

std::string TimedMetadataPlan::title(const MovieTrack& track) {
    auto any = [&](const char* prefix) {
        return std::any_of(track.metadataKeys.begin(), track.metadataKeys.end(),
                           [&](const std::string& k) { return k.starts_with(prefix); });
    };
    // The first match decides: a track with illuminance and face keys is called "scene
    // illuminance". These tests match plain prefixes, without the dot that `recognised` asks for.
    if (any("com.apple.quicktime.scene-illuminance")) return "scene illuminance";
    if (any("com.apple.quicktime.segment-identifier")) return "segment identifier";
    if (any("com.apple.quicktime.video-orientation")) return "orientation";
    if (any("com.apple.quicktime.detected-face")) return "face detection";
    if (any("com.apple.quicktime.live-photo-info")) return "Live Photo info";
    if (track.metadataKeys.empty()) return "unidentified metadata";
    if (any("com.apple.quicktime.cinematic-video")) return "Cinematic focus";
    // Keys without a short name, such as "com.apple.quicktime.aperture-float", appear in full.
    return joined(track.metadataKeys, ", ");
}

std::string TimedMetadataPlan::titles(const std::vector<MovieTrack>& tracks) {
    std::vector<std::string> names;
    for (const auto& t : tracks) names.push_back(title(t));
    return joined(names, ", ");
}

std::vector<std::string> TimedMetadataPlan::keys(const std::vector<MovieTrack>& tracks) {
    std::vector<std::string> all;
    // A key that two tracks share is listed twice.
    for (const auto& t : tracks) all.insert(all.end(), t.metadataKeys.begin(), t.metadataKeys.end());
    return all;
}

} // namespace shrinkwell
