/*
 * Takes a snapshot of a list's selected items for the inspector and tells whether a later list
 * change makes that snapshot out of date.
 */
#include "appmodel/inspector/MediaSelectionInspection.h"

#include <algorithm>

namespace shrinkwell {

MediaSelectionInspection MediaSelectionInspection::of(const MediaListModel& list,
                                                      const std::set<std::string>& selection, bool showsPhotos) {
    return {list.items(selection), !list.isLoaded() && !selection.empty(), showsPhotos};
}

bool MediaSelectionInspection::isChangedBy(const MediaListChange& change, const std::set<std::string>& selection) {
    auto touches = [&](const std::vector<std::string>& ids) {
        return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return selection.count(id) > 0; });
    };
    // A reset counts whatever is selected. Otherwise a single selected id among the removed,
    // inserted, updated or moved rows is enough.
    return change.reset || touches(change.removed) || touches(change.inserted) || touches(change.updated) ||
           touches(change.moved);
}

} // namespace shrinkwell
