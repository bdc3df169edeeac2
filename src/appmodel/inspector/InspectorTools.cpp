/*
 * Gathers the state of the external tools from the shell and the app model on each call, as plain
 * values the inspector's notes can use without either.
 */
#include "appmodel/inspector/InspectorTools.h"

#include "appmodel/AppModel.h"
#include "tools/Shell.h"

namespace shrinkwell::InspectorTools {

MediaRisk::ShippedTools shippedTools() {
    return Shell::toolFolderShipsTools() ? MediaRisk::ShippedTools::present : MediaRisk::ShippedTools::absent;
}

EncodingSettingsTexts::Tools current(AppModel& model) {
    return {.hasMP4Box = model.hasMP4Box(),
            .shipsTools = Shell::toolFolderShipsTools(),
            .includeDolbyVision = model.settings().includeDolbyVision()};
}

} // namespace shrinkwell::InspectorTools
