#pragma once
// What every inspector section is built with: the application model, where thumbnails come from,
// the windows the inspector opens and where view settings are kept.
#include "appmodel/AppModel.h"
#include "appmodel/settings/ViewPreferences.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QString;
class QWidget;

namespace shrinkwell {

class PreviewController;
class ThumbnailSource;
class ViewerModel;
struct WindowRegistry;

struct InspectorEnvironment {
    AppModel* model = nullptr;
    ThumbnailSource* thumbnails = nullptr; // none: pictures show their placeholder
    WindowRegistry* windows = nullptr;     // none: Preview and Compare windows are not offered
    // Asks the main window to open its current selection in the in-window viewer.
    std::function<void()> previewSelection;
    // The main window's in-window viewer; none outside a main window.
    ViewerModel* viewer = nullptr;
    // Counts changes of the photo estimates, so totals computed before a new measurement are not reused.
    std::uint64_t photoEstimatesRevision = 0;

    AppSettings& settings() const { return model->settings(); }
    ViewPreferences viewSettings() const { return ViewPreferences(&model->settings().store()); }

    bool isViewerOpen() const;
    // The open viewer's preview; none while it is closed.
    PreviewController* viewerPreview() const;
    // The item the open viewer shows; none while it is closed or shows a finished job's copy.
    std::optional<MediaSource> viewerShown() const;
    // The viewer shows the one selected item itself.
    bool viewerShows(const std::vector<MediaItem>& items) const;
    // The viewer's own quality list, for the inspector while the viewer shows the selected item.
    QWidget* viewerQualityList(const QString& title) const;
};

} // namespace shrinkwell
