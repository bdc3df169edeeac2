/*
 * Collects what changed in the library once, then applies it to a candidate list without asking
 * the library again. The ids that went are not stored; each merge works them out from the change
 * sets and the fresh records. Those records must therefore come from a lookup of the same changed
 * ids.
 */
#include "appmodel/LibraryDelta.h"

#include <algorithm>

namespace shrinkwell {

std::optional<LibraryDelta> LibraryDelta::compute(const PhotoLibraryAccess& library, const std::string& since,
                                                  int minLongestSide) {
    LibraryDelta delta;
    if (library.changeToken) delta.token = library.changeToken();
    auto changes = library.changes ? library.changes(since) : std::nullopt;
    // An unset `changes` callback ends here too, so the caller gets no delta instead of one that
    // claims nothing changed.
    if (!changes) return std::nullopt;
    delta.changes = std::move(*changes);
    // An empty delta still carries the token; the lookup and the year totals are skipped.
    if (delta.isEmpty()) return delta;

    const std::vector<std::string> changed(delta.changes.changed.begin(), delta.changes.changed.end());
    if (library.lookup) delta.present = library.lookup(changed, minLongestSide);
    if (library.photoYearTotals) delta.yearTotals = library.photoYearTotals();
    return delta;
}

// Deleted {A}, changed {B, C} and a fresh photo record for B give {A, C}.
std::set<std::string> LibraryDelta::gone() const {
    std::set<std::string> presentIds;
    for (const auto& photo : present.photos) presentIds.insert(photo.id);
    for (const auto& video : present.videos) presentIds.insert(video.id);
    std::set<std::string> result = changes.deleted;
    for (const auto& id : changes.changed)
        if (!presentIds.contains(id)) result.insert(id);
    return result;
}

bool LibraryDelta::mergeVideos(std::vector<VideoCandidate>& candidates) const {
    bool changed = false;
    if (const auto goneIds = gone(); !goneIds.empty()) {
        const auto before = candidates.size();
        std::erase_if(candidates, [&](const VideoCandidate& c) { return goneIds.contains(c.id); });
        changed = candidates.size() != before;
    }
    for (const auto& video : present.videos) {
        auto same = std::find_if(candidates.begin(), candidates.end(),
                                 [&](const VideoCandidate& c) { return c.id == video.id; });
        // A known video with the same date and size keeps its existing record, and with it any
        // probe.
        if (same == candidates.end()) {
            candidates.push_back(video);
            changed = true;
        } else if (same->modificationDate != video.modificationDate || same->sizeBytes != video.sizeBytes) {
            *same = video; // an edited file: its old probe no longer describes it
            changed = true;
        }
    }
    return changed;
}

} // namespace shrinkwell
