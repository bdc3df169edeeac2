/*
 * A checkable button that mirrors the window's inspector state. A click asks the window to flip
 * that state, and the window's change signal updates the check mark and tooltip, so changes made
 * elsewhere show here too.
 */
#include "ui/browser/InspectorToggle.h"

#include "app/WindowState.h"
#include "ui/kit/Symbols.h"

#include <QEvent>

namespace shrinkwell {

InspectorToggle::InspectorToggle(WindowState& window, QWidget* parent) : QToolButton(parent), window_(window) {
    setText(tr("Inspector"));
    setAccessibleName(tr("Inspector"));
    setAutoRaise(true);
    setCheckable(true);
    // Goes by the window's state, not isChecked(): Qt has already toggled the button when
    // `clicked` arrives.
    connect(this, &QToolButton::clicked, this, [this] { window_.setInspectorShown(!window_.isInspectorShown()); });
    connect(&window_, &WindowState::inspectorShownChanged, this, &InspectorToggle::refresh);
    refresh();
}

void InspectorToggle::refresh() {
    const bool shown = window_.isInspectorShown();
    setChecked(shown);
    setToolTip(shown ? tr("Hide the inspector") : tr("Show the inspector"));
    setIcon(Symbols::icon("sidebar.right", palette(), LabelTier::primary));
}

void InspectorToggle::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    // The icon is coloured from the palette when it is made, so it has to be made again.
    if (event->type() == QEvent::PaletteChange) refresh();
}

} // namespace shrinkwell
