#pragma once
// The View menu's zoom items: they act on the preview of the active window (the Preview window or
// the main window's viewer) and show their keys, which the preview's own key filter takes: as
// window-wide shortcuts, Z, L, + and − would be stolen from every text field.
#include "appmodel/preview/PreviewZoomModel.h"

#include <functional>

class QMenu;
class QWidget;

namespace shrinkwell {

namespace PreviewZoomMenu {

// Adds the four items, retitled and enabled each time the menu opens.
void add(QMenu& menu);
// The zoom of the preview in the active window; null when it shows none.
PreviewZoomModel* focused();
// A stage announces itself for `focused`; it leaves when destroyed. `allows` says whether its picture
// may enter a zoom mode now (none: always), as its own buttons and keys say.
void enlist(::QWidget* stage, PreviewZoomModel& zoom, std::function<bool(PreviewZoomModel::Mode)> allows = {});

} // namespace PreviewZoomMenu

} // namespace shrinkwell
