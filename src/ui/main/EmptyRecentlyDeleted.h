#pragma once
// "Empty Recently Deleted…": the confirmation (count, space, "cannot be undone", Cancel the default)
// before the library's Recently Deleted, as the model reads it, is emptied.
#include "appmodel/library/RecentlyDeletedSpace.h"

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace shrinkwell {

namespace EmptyRecentlyDeleted {

// Reads what Recently Deleted holds, asks, and empties it; says so when it holds nothing, and tells a
// failure in a sentence. Window-modal over `widget`'s window. `space` outlives the window (the
// model's).
void confirmAndEmpty(QWidget& widget, RecentlyDeletedSpace& space);

// The confirmation as it is shown, not yet open; its destructive button empties.
std::unique_ptr<QMessageBox> makeConfirmation(const RecentlyDeletedSpace& space, QWidget* parent);

} // namespace EmptyRecentlyDeleted

} // namespace shrinkwell
