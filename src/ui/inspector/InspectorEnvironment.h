#pragma once
// What every inspector section is built with: the application model, where thumbnails come from,
// the windows the inspector opens and where view settings are kept.
#include "appmodel/AppModel.h"

#include <cstdint>
#include <functional>

namespace shrinkwell {

class ThumbnailSource;
struct WindowRegistry;

struct InspectorEnvironment {
    AppModel* model = nullptr;
    ThumbnailSource* thumbnails = nullptr; // none: pictures show their placeholder
    WindowRegistry* windows = nullptr;     // none: Preview and Compare windows are not offered
    // Asks the main window to open its current selection in the in-window viewer.
    std::function<void()> previewSelection;
    // Counts changes of the photo estimates, so totals computed before a new measurement are not reused.
    std::uint64_t photoEstimatesRevision = 0;

    AppSettings& settings() const { return model->settings(); }
    UserDefaults* viewSettings() const { return &model->defaults(); }
};

} // namespace shrinkwell
