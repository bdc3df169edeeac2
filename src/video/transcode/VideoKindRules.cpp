/*
 * Recognises Cinematic movies, decides whether a Slo-mo or Cinematic library item can be carried
 * into a copy, and checks what the copy kept. For a file, a depth track and a metadata key must
 * both be present; for a library item, the subtype bits name the kind and the resource types
 * decide the mode. Structure checks compare parsed track lists and return texts, where an empty
 * list means no problem was found. Nothing here keeps state beyond constant tables, so the
 * functions can be called in any order.
 */
#include "video/transcode/VideoKindRules.h"

#include "model/media/MediaKind.h"
#include "runtime/ReadOrAbsent.h"

namespace shrinkwell {

std::string title(VideoKind kind) { return kind == VideoKind::slomo ? "Slo-mo" : "Cinematic"; }

std::optional<VideoKind> videoKindOf(const std::filesystem::path& file) {
    const auto tracks = readOrAbsent([&] { return MovieStructure::tracks(file); });
    // An unreadable file and a movie without a depth track leave by the same exit, so the metadata
    // is read only for movies that have passed this test.
    if (!tracks || CinematicStructure::auxiliaryTracks(*tracks).empty()) return std::nullopt;
    if (VideoKindKeys::values(file).count("mdta/com.apple.quicktime.cinematic-video")) return VideoKind::cinematic;
    return std::nullopt;
}

namespace VideoKindKeys {

const std::vector<std::string>& keys(VideoKind kind) {
    static const std::vector<std::string> slomo{"mdta/com.apple.quicktime.full-frame-rate-playback-intent"};
    static const std::vector<std::string> cinematic{"mdta/com.apple.quicktime.full-frame-rate-playback-intent",
                                                    "mdta/com.apple.quicktime.cinematic-video",
                                                    "mdta/com.apple.quicktime.cinematic-video-intent"};
    return kind == VideoKind::slomo ? slomo : cinematic;
}

std::string shortName(const std::string& key) {
    static const std::string prefix = "mdta/com.apple.quicktime.";
    std::string s = key;
    // The search starts again from the front after each erase, so the prefix goes wherever it
    // stands, not only at the start: "mdta/com.apple.quicktime.cinematic-video" becomes
    // "cinematic-video". A key without it comes back unchanged.
    for (auto at = s.find(prefix); at != std::string::npos; at = s.find(prefix)) s.erase(at, prefix.size());
    return s;
}

std::map<std::string, std::vector<std::uint8_t>> values(const std::filesystem::path& file) {
    return MovieStructure::metadataValues(file);
}

} // namespace VideoKindKeys

namespace CinematicStructure {

std::vector<MovieTrack> auxiliaryTracks(const std::vector<MovieTrack>& tracks) {
    std::vector<MovieTrack> aux;
    for (const auto& t : tracks)
        if (t.handlerType == "auxv") aux.push_back(t);
    return aux;
}

std::vector<std::string> problems(const std::vector<MovieTrack>& source, const std::vector<MovieTrack>& copy) {
    auto firstVideo = [](const std::vector<MovieTrack>& tracks) -> const MovieTrack* {
        for (const auto& t : tracks)
            if (t.handlerType == "vide") return &t;
        return nullptr;
    };
    const MovieTrack* sourceVideo = firstVideo(source);
    // Without a video track on either side there is nothing to compare, so this one text is the
    // whole answer. The code below dereferences both pointers and relies on these two returns.
    if (!sourceVideo) return {"the original has no video track"};
    const MovieTrack* copyVideo = firstVideo(copy);
    if (!copyVideo) return {"the copy has no video track"};

    std::vector<std::string> texts;
    if (sourceVideo->sampleCount != copyVideo->sampleCount)
        texts.push_back("the copy has " + std::to_string(copyVideo->sampleCount) + " video frames instead of " +
                        std::to_string(sourceVideo->sampleCount));
    auto sourceDepth = auxiliaryTracks(source);
    auto copyDepth = auxiliaryTracks(copy);
    if (sourceDepth.empty()) texts.push_back("the original has no depth track");
    if (sourceDepth.size() != copyDepth.size())
        texts.push_back("the copy has " + std::to_string(copyDepth.size()) + " depth tracks instead of " +
                        std::to_string(sourceDepth.size()));
    // Depth tracks are paired by position up to the shorter list. With two in the original and one
    // in the copy only the first pair is compared, and the difference in number has already been
    // reported above.
    for (std::size_t i = 0; i < std::min(sourceDepth.size(), copyDepth.size()); ++i) {
        const auto& s = sourceDepth[i];
        const auto& c = copyDepth[i];
        if (s.sampleEntryType != c.sampleEntryType || s.sampleCount != c.sampleCount)
            texts.push_back("depth track " + std::to_string(c.trackID) + " differs from the original (" +
                            c.sampleEntryType + ", " + std::to_string(c.sampleCount) + " samples)");
    }
    // The link is demanded only if the original's video has one. The copy's references are held
    // against the copy's own depth track IDs, since a copy may number its tracks differently. As
    // both are sets, order and repeats do not matter, and a copy with a depth track but no "vmap"
    // reference fails.
    if (auto vmap = sourceVideo->references.find("vmap"); vmap != sourceVideo->references.end() && !vmap->second.empty()) {
        std::set<std::int64_t> linked, depthIDs;
        if (auto it = copyVideo->references.find("vmap"); it != copyVideo->references.end())
            linked.insert(it->second.begin(), it->second.end());
        for (const auto& t : copyDepth) depthIDs.insert(t.trackID);
        if (linked != depthIDs) texts.push_back("the video is not linked to its depth track");
    }
    // Keys are pooled over all "mebx" tracks of the copy, so a key counts as kept even when it
    // sits in a different metadata track than in the original.
    std::set<std::string> copyKeys;
    for (const auto& t : copy)
        if (t.sampleEntryType == "mebx") copyKeys.insert(t.metadataKeys.begin(), t.metadataKeys.end());
    std::string missing;
    for (const auto& t : source)
        if (t.sampleEntryType == "mebx")
            for (const auto& k : t.metadataKeys)
                if (!copyKeys.count(k)) missing += (missing.empty() ? "" : ", ") + k;
    if (!missing.empty()) texts.push_back("timed metadata missing: " + missing);
    return texts;
}

} // namespace CinematicStructure

namespace VideoKindTransfer {

const std::set<int>& carriedTypes() {
    static const std::set<int> types{2, 6, 7, 12, 16};
    return types;
}

Mode mode(std::uint64_t subtypes, const std::set<int>& resourceTypes) {
    VideoKind kind;
    // Cinematic is tested first, so an item with both bits (0x220000) is treated as Cinematic.
    // With neither bit the default Mode, plain, is returned.
    if (subtypes & cinematicSubtype) kind = VideoKind::cinematic;
    else if (subtypes & slomoSubtype) kind = VideoKind::slomo;
    else return {};
    // The kind goes into the reason text only; videoKind stays empty for an item that is kept as
    // it is.
    auto keptAsIs = [&](const char* why) {
        return Mode{Mode::Case::keptAsIs, std::nullopt, title(kind) + " — kept as is: " + why};
    };
    if (!resourceTypes.count(ResourceType::video)) return keptAsIs("the library has no original video for it.");
    bool fullSize = resourceTypes.count(ResourceType::fullSizeVideo), adjustments = resourceTypes.count(ResourceType::adjustmentData);
    // An item with neither an edited video nor adjustment data leaves here, so the check for extra
    // resource types below applies to edited items only.
    if (!fullSize && !adjustments) return {Mode::Case::unedited, kind, {}};
    // Exactly one of the two is present: an edit needs both its rendered video and its adjustment
    // data before it can be carried.
    if (fullSize != adjustments) return keptAsIs("the library has not finished preparing its edit yet.");
    for (int type : resourceTypes)
        if (!carriedTypes().count(type)) return keptAsIs("the library keeps extra files for it that cannot be copied.");
    return {Mode::Case::edited, kind, {}};
}

std::optional<std::string> subtypeIssue(VideoKind kind, std::uint64_t imported) {
    auto bit = kind == VideoKind::slomo ? slomoSubtype : cinematicSubtype;
    // Only the bit of the expected kind matters. An import showing 0x20000 passes as Slo-mo and
    // yields a text for Cinematic; further bits are ignored.
    if (imported & bit) return std::nullopt;
    return "the library does not show the copy as " + title(kind);
}

std::string failureMessage(VideoKind kind, const std::vector<std::string>& issues) {
    std::string joined;
    for (const auto& i : issues) joined += (joined.empty() ? "" : "; ") + i;
    return "The " + title(kind) + " copy in the library is not right: " + joined +
           ". The original is untouched and stays out of the deletion album. Delete the copy from the library; its "
           "files stay in the Compressed folder.";
}

} // namespace VideoKindTransfer
} // namespace shrinkwell
