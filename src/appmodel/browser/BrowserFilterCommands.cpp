/*
 * Changes one stored browser filter per call. Each command compares the wanted value with the
 * setting, returns false when they are equal, and otherwise runs the clear-selection callback,
 * stores the value and returns true. The two photo commands also have the photo list rebuilt,
 * which must come after the store because the list is built from the new setting.
 */
#include "appmodel/browser/BrowserFilterCommands.h"

#include "appmodel/AppModel.h"

namespace shrinkwell::BrowserFilterCommands {

namespace {

// The photo list is rebuilt under the new filters, then its per-filter and per-year counts.
void refilterPhotos(AppModel& model) {
    model.photoList().refreshPhotoItems();
    model.photoList().schedulePhotoDerived();
}

} // namespace

// The callback must hold a callable: an empty std::function throws on a real change, before
// anything is stored.
bool showPhotos(AppModel& model, PhotoShowFilter filter, const ClearSelection& clearSelection) {
    if (model.settings().photoShow() == filter) return false;
    clearSelection();
    model.settings().setPhotoShow(filter);
    refilterPhotos(model);
    return true;
}

bool showYear(AppModel& model, std::optional<std::int64_t> year, const ClearSelection& clearSelection) {
    if (model.settings().photoYear() == year) return false;
    clearSelection();
    model.settings().setPhotoYear(year);
    refilterPhotos(model);
    return true;
}

bool showResolution(AppModel& model, ResolutionFilter resolution, const ClearSelection& clearSelection) {
    if (model.settings().resolutionFilter() == resolution) return false;
    clearSelection();
    // Set through the model, where the other three commands write to the settings directly.
    model.setResolutionFilter(resolution);
    return true;
}

bool hideFinished(AppModel& model, bool hide, const ClearSelection& clearSelection) {
    if (model.settings().hideFinishedClips() == hide) return false;
    clearSelection();
    model.settings().setHideFinishedClips(hide);
    return true;
}

} // namespace shrinkwell::BrowserFilterCommands
