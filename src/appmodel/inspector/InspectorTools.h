#pragma once
// What the inspector's notes need to know about the external tools: whether the application ships
// its own and whether MP4Box was found.
#include "appmodel/inspector/EncodingSettingsTexts.h"
#include "model/media/VideoCandidate.h"

namespace shrinkwell {

class AppModel;

namespace InspectorTools {

MediaRisk::ShippedTools shippedTools();
EncodingSettingsTexts::Tools current(AppModel& model);

} // namespace InspectorTools

} // namespace shrinkwell
