#pragma once
// The filter changes a browser screen makes. Each applies only a real change and first empties the
// screen's selection, so no row the new filter hides stays selected.
#include "model/photos/PhotoShowFilter.h"
#include "model/settings/SettingsEnums.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace shrinkwell {

class AppModel;

namespace BrowserFilterCommands {

using ClearSelection = std::function<void()>;

// Each answers whether it changed anything.
bool showPhotos(AppModel& model, PhotoShowFilter filter, const ClearSelection& clearSelection);
// None: all years; 0: photos without a date.
bool showYear(AppModel& model, std::optional<std::int64_t> year, const ClearSelection& clearSelection);
bool showResolution(AppModel& model, ResolutionFilter resolution, const ClearSelection& clearSelection);
bool hideFinished(AppModel& model, bool hide, const ClearSelection& clearSelection);

} // namespace BrowserFilterCommands
} // namespace shrinkwell
