/*
 * Gathers what an exact measurement needs from the app model into one value, then hands that value
 * to the estimate store.
 */
#include "appmodel/inspector/PhotoMeasure.h"

#include "appmodel/AppModel.h"

namespace shrinkwell {

PhotoMeasure PhotoMeasure::of(AppModel& model, const std::vector<MediaItem>& items,
                              std::optional<PhotoQuality> viewerQuality) {
    const auto context = model.rowContext();
    // Only the quality can be overridden by the viewer; the resolution stays the row context's in
    // both cases.
    return {model.photoList().compressiblePhotos(items), viewerQuality.value_or(context.photoQuality), context.photoResolution,
            model.settings().temporaryDirectory()};
}

void PhotoMeasure::start(AppModel& model) const {
    model.photoEstimates().measureExact(photos, quality, resolution, workDirectory);
}

} // namespace shrinkwell
