#pragma once
// Where the shell learns which widget shows each section and each secondary window. Every screen
// folder hooks in here; a section without its screen yet shows a placeholder.
#include "ui/base/SidebarSection.h"
#include "ui/base/UiContext.h"

class QWidget;

namespace shrinkwell {

class WindowState;
struct WindowRegistry;

// The main window's screen for a section.
QWidget* makeSectionScreen(SidebarSection section, const UiContext& context, WindowState& window);

// The inspector column's content for a section: it follows the section's selection in `window`
// itself. None for sections without an inspector (overview, statistics) or while it is not built.
QWidget* makeSectionInspector(SidebarSection section, const UiContext& context, WindowState& window);

// Gives each keyed window of the registry the factory that builds its content.
void registerWindowFactories(WindowRegistry& windows, const UiContext& context);

} // namespace shrinkwell
