#pragma once
// Measure Exactly for a photo selection: compress the compressible photos in memory at the quality
// and resolution whose estimates the result cards read, so the measurement lands where it is shown.
#include "model/media/MediaItem.h"

#include <filesystem>
#include <vector>

namespace shrinkwell {

class AppModel;

struct PhotoMeasure {
    std::vector<MediaItem> photos;
    PhotoQuality quality = PhotoQuality::balanced;
    PhotoResolution resolution = PhotoResolution::automatic;
    std::filesystem::path workDirectory;

    // The quality is the row context's, the one the result card looks its estimate up with.
    static PhotoMeasure of(AppModel& model, const std::vector<MediaItem>& items);
    // Hands the request to the photo estimate store (which ignores it while it measures).
    void start(AppModel& model) const;
};

} // namespace shrinkwell
