/*
 * Answers what the in-window viewer is showing. The other queries build on isViewerOpen(), so a
 * missing viewer and a closed one give the same empty answer.
 */
#include "ui/inspector/InspectorEnvironment.h"

#include "appmodel/inspector/InspectorSelection.h"
#include "appmodel/preview/PreviewController.h"
#include "ui/base/ViewerModel.h"

namespace shrinkwell {

bool InspectorEnvironment::isViewerOpen() const { return viewer && viewer->isOpen(); }

PreviewController* InspectorEnvironment::viewerPreview() const {
    return isViewerOpen() ? viewer->controller()->preview() : nullptr;
}

std::optional<MediaSource> InspectorEnvironment::viewerShown() const {
    const PreviewController* preview = viewerPreview();
    // A preview with a result is treated like no preview, so such a copy never counts as the
    // selected original.
    if (!preview || preview->result()) return std::nullopt;
    return preview->session().current();
}

bool InspectorEnvironment::viewerShows(const std::vector<MediaItem>& items) const {
    return InspectorSelection::viewerShows(items, viewerShown());
}

QWidget* InspectorEnvironment::viewerQualityList(const QString& title) const {
    return isViewerOpen() ? viewer->controller()->makeQualityList(title) : nullptr;
}

} // namespace shrinkwell
