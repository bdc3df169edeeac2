/*
 * Decides from the selected items what the inspector shows and offers. Quality and the reason for
 * not compressing an item come from callbacks, so these functions hold no settings of their own.
 */
#include "appmodel/inspector/InspectorSelection.h"

#include <algorithm>

namespace shrinkwell::InspectorSelection {

Content content(const std::vector<MediaItem>& items, bool listIsLoading) {
    // Needs a selection: with nothing selected the result is empty even while the list loads.
    if (listIsLoading && !items.empty()) return Content::loading;
    if (items.empty()) return Content::empty;
    bool anyVideo = std::any_of(items.begin(), items.end(), [](const MediaItem& i) { return i.kind == MediaKind::video; });
    return anyVideo ? Content::videos : Content::photos;
}

std::optional<QualityLevel> selectedQuality(const std::vector<MediaItem>& items,
                                            const std::function<QualityLevel(const MediaSource&)>& qualityOf) {
    std::optional<QualityLevel> shared;
    for (const auto& item : items) {
        if (item.kind != MediaKind::video) continue;
        QualityLevel q = qualityOf(item.source);
        // The first video sets the value and the first one that differs ends the scan. Low, a
        // photo and low give low; low and high give none.
        if (!shared)
            shared = q;
        else if (*shared != q)
            return std::nullopt;
    }
    return shared;
}

// No video selected also arrives here as no shared quality and reads "Mixed".
std::string qualityHeadline(const std::optional<QualityLevel>& shared) {
    return shared ? "Video Quality" : "Video Quality \u00B7 Mixed";
}

std::string emptyDescription(bool showsPhotos) {
    return showsPhotos ? "Select photos to see what compressing them would save."
                       : "Select videos to see their details and what compressing them would save.";
}

bool offersCopies(const std::vector<MediaItem>& items,
                  const std::function<std::optional<std::string>(const MediaItem&)>& neverCompressed) {
    // An empty reason means a copy can be made, and one such item is enough. An empty selection
    // offers nothing.
    return std::any_of(items.begin(), items.end(), [&](const MediaItem& item) { return !neverCompressed(item); });
}

bool viewerShows(const std::vector<MediaItem>& items, const std::optional<MediaSource>& shown) {
    return shown && items.size() == 1 && items[0].source == *shown;
}

} // namespace shrinkwell::InspectorSelection
