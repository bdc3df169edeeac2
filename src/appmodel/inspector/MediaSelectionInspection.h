#pragma once
// What the inspector column shows for a media list's selection: the selected items in list order,
// and whether the list is still loading them. Qt-free; the inspectors call it on every change of
// the list or of the selection.
#include "lists/MediaListModel.h"

#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

struct MediaSelectionInspection {
    std::vector<MediaItem> items;
    // The list has not loaded while something is selected: not "No Selection" yet.
    bool isLoading = false;
    bool showsPhotos = false;

    static MediaSelectionInspection of(const MediaListModel& list, const std::set<std::string>& selection,
                                       bool showsPhotos);
    // Whether a change of the list alters what is shown for `selection`: rows of other items do not.
    static bool isChangedBy(const MediaListChange& change, const std::set<std::string>& selection);
};

} // namespace shrinkwell
