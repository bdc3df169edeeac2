#pragma once
// Our confirmation before anything goes to the library's Recently Deleted: the library itself asks
// nothing, so one click must never move originals unasked. Cancel is the default.
#include "appmodel/DeletionSummary.h"

#include <QString>

#include <functional>

class QWidget;

namespace shrinkwell {

namespace DeletionConfirmation {

// Asks with the summary's words, window-modal; true when the user chose to move.
bool ask(const DeletionSummary& summary, QWidget* parent);

// Tells why nothing was deleted, window-modal, with OK alone.
void showRefusal(const QString& title, const QString& message, QWidget* parent);

// Replaces the dialog (tests): answers with the summary it was shown. Empty: the real dialog.
using Asker = std::function<bool(const DeletionSummary&)>;
void setAsker(Asker asker);

} // namespace DeletionConfirmation

} // namespace shrinkwell
