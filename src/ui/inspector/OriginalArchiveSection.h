#pragma once
// "Original Archive" for one item: whether its original is saved into the Originals folder when it
// is processed and under which paths the stored layout puts it, the switch that copies local files'
// originals, and the way into the layout editor window.
#include "ui/inspector/InspectorEnvironment.h"
#include "ui/inspector/InspectorSection.h"

namespace shrinkwell {

inline constexpr const char* originalArchiveSectionKey = "inspector.section.originalArchive";

class OriginalArchiveSection : public InspectorSection {
    Q_OBJECT

public:
    OriginalArchiveSection(const InspectorEnvironment& env, const MediaItem& item, InspectorDensity density,
                           QWidget* parent = nullptr);
};

} // namespace shrinkwell
