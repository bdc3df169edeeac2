#pragma once
// "Empty Recently Deleted…": what the library's Recently Deleted holds, one reading per window, and
// the confirmation (count, space, "cannot be undone", Cancel the default) before it is emptied.
#include "appmodel/library/RecentlyDeletedSpace.h"

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace shrinkwell {

class MainQueue;

namespace EmptyRecentlyDeleted {

// The reading of Recently Deleted that `widget`'s window shares (made on first use); it lives as long
// as the window.
RecentlyDeletedSpace& space(QWidget& widget, MainQueue& main);

// Reads what Recently Deleted holds, asks, and empties it; says so when it holds nothing, and tells a
// failure in a sentence. Window-modal over `widget`'s window.
void confirmAndEmpty(QWidget& widget, MainQueue& main);

// The confirmation as it is shown, not yet open; its destructive button empties.
std::unique_ptr<QMessageBox> makeConfirmation(const RecentlyDeletedSpace& space, QWidget* parent);

} // namespace EmptyRecentlyDeleted

} // namespace shrinkwell
