#pragma once
// Stands in for a section's screen until that screen is built: it names the section and still takes
// the requests left for it (Local Files opens the file chooser, Completed asks before clearing).
#include "ui/base/SidebarSection.h"
#include "ui/base/UiContext.h"

class QWidget;

namespace shrinkwell {

QWidget* makeSectionPlaceholder(SidebarSection section, const UiContext& context);

} // namespace shrinkwell
