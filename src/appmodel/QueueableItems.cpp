#include "appmodel/QueueableItems.h"

#include "archive/OutputName.h"

#include <algorithm>

namespace shrinkwell::QueueableItems {

bool isCompressiblePhoto(const MediaItem& item, bool includePNG, bool includeRAW,
                         const std::set<PhotoEstimateGroup>& savingNothing) {
    if (!item.photo || !item.photo->eligibility(includePNG, includeRAW).isEligible()) return false;
    // Queued, such a photo would be worked on for a while and then kept as it is.
    const auto group = photoEstimateGroupOf(*item.photo);
    return !group || !savingNothing.contains(*group);
}

std::vector<MediaItem> compressiblePhotos(const std::vector<MediaItem>& items, bool includePNG, bool includeRAW,
                                          const std::set<PhotoEstimateGroup>& savingNothing) {
    std::vector<MediaItem> photos;
    for (const auto& item : items)
        if (isCompressiblePhoto(item, includePNG, includeRAW, savingNothing)) photos.push_back(item);
    return photos;
}

std::set<std::string> safeIDs(const std::vector<MediaItem>& items, bool includePNG, bool includeRAW,
                              const std::set<PhotoEstimateGroup>& savingNothing) {
    std::set<std::string> keys;
    const bool anyPhoto = std::any_of(items.begin(), items.end(), [](const MediaItem& item) { return item.kind != MediaKind::video; });
    if (anyPhoto) {
        for (const auto& item : items)
            if (isCompressiblePhoto(item, includePNG, includeRAW, savingNothing) && !OutputName::isCompressed(item.filename))
                keys.insert(item.id());
        return keys;
    }
    for (const auto& item : items) {
        // A Dolby Vision layer that the copy would lose makes a video unsafe; one carried over does not.
        const bool losesDolbyVision = std::any_of(item.risks.begin(), item.risks.end(), [](const MediaRisk& risk) {
            return risk.kind == MediaRisk::Kind::dolbyVision;
        });
        if (!OutputName::isCompressed(item.filename) && !losesDolbyVision) keys.insert(item.id());
    }
    return keys;
}

} // namespace shrinkwell::QueueableItems
