#pragma once
// "Video Information" for one video: reading state, stream facts, where a local file lies, earlier
// copies, and a note for each Dolby Vision layer a copy would lose. "Selection" for several: small
// pictures, the count and the totals. Both share one stored expanded state.
#include "ui/inspector/InspectorEnvironment.h"
#include "ui/inspector/InspectorSection.h"

namespace shrinkwell {

inline constexpr const char* infoSectionKey = "inspector.section.info";

class InfoSection : public InspectorSection {
    Q_OBJECT

public:
    InfoSection(const InspectorEnvironment& env, const MediaItem& item, InspectorDensity density, QWidget* parent = nullptr);
};

class MultiSelectionSection : public InspectorSection {
    Q_OBJECT

public:
    MultiSelectionSection(const InspectorEnvironment& env, const std::vector<MediaItem>& items, InspectorDensity density,
                          QWidget* parent = nullptr);
};

} // namespace shrinkwell
