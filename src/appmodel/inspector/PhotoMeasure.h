#pragma once
// Measure Exactly for a photo selection: compress the compressible photos in memory at the quality
// and resolution whose estimates the result cards read, so the measurement lands where it is shown.
#include "model/media/MediaItem.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace shrinkwell {

class AppModel;

struct PhotoMeasure {
    std::vector<MediaItem> photos;
    PhotoQuality quality = PhotoQuality::balanced;
    PhotoResolution resolution = PhotoResolution::automatic;
    std::filesystem::path workDirectory;

    // The quality is the row context's, the one the result card looks its estimate up with; while
    // the in-window viewer is open, the quality its session queues with (`viewerQuality`).
    static PhotoMeasure of(AppModel& model, const std::vector<MediaItem>& items,
                           std::optional<PhotoQuality> viewerQuality = std::nullopt);
    // Hands the request to the photo estimate store (which ignores it while it measures).
    void start(AppModel& model) const;
};

} // namespace shrinkwell
