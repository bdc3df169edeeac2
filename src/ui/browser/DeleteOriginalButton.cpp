/*
 * Offers to delete the originals that DeletableOriginals finds among the items it is given, and
 * hides itself when there are none. A press collects the job IDs, asks the user, hands the request
 * to the model and waits for its callback. inFlight_ spans the time from the request to the
 * callback, and refresh() turns it into the disabled state.
 */
#include "ui/browser/DeleteOriginalButton.h"

#include "appmodel/AppModel.h"
#include "ui/browser/DeletionConfirmation.h"
#include "ui/kit/Symbols.h"

#include <QPointer>

namespace shrinkwell {

DeleteOriginalButton::DeleteOriginalButton(const UiContext& context, QWidget* parent)
    : QPushButton(parent), context_(context), originals_(context.model), alert_(DeletionConfirmation::showRefusal) {
    setAutoDefault(false);
    setToolTip(tr("The compressed copy is already in the library and checked. The original goes to Recently "
                  "Deleted, where it stays for 30 days."));
    connect(this, &QPushButton::clicked, this, &DeleteOriginalButton::press);
    watches_.push_back(originals_.changed.connect([this] { refresh(); }));
    refresh();
}

DeleteOriginalButton* DeleteOriginalButton::forItems(AppModel& model, std::vector<MediaItem> items) {
    auto* button = new DeleteOriginalButton({.model = &model});
    button->setItems(std::move(items));
    return button;
}

void DeleteOriginalButton::setItems(std::vector<MediaItem> items) { originals_.setItems(std::move(items)); }

void DeleteOriginalButton::refresh() {
    const auto count = originals_.jobIDs().size();
    setVisible(count > 0);
    setText(count == 1 ? tr("Delete Original from the Library")
                       : tr("Delete %1 Originals from the Library").arg(qlonglong(count)));
    setIcon(Symbols::icon("trash", palette(), SystemColor::red));
    // One request at a time: a second press while the first runs would ask again for the same jobs.
    setEnabled(!inFlight_);
}

void DeleteOriginalButton::press() {
    if (inFlight_ || !context_.model) return;
    // A copy, taken before the question: the dialog runs an event loop in which the items may
    // change, and the IDs moved must be the ones the user confirmed.
    const std::set<std::string> ids = originals_.jobIDs();
    if (ids.empty()) return;
    if (!DeletionConfirmation::ask(context_.model->originalsDeletion().summary(ids), window())) return;
    // Set before the request goes out. If the callback came during the call, setting the flag
    // afterwards would leave the button disabled.
    inFlight_ = true;
    refresh();
    // The answer may come after the button is destroyed; the QPointer is null by then and the
    // result is dropped.
    QPointer<DeleteOriginalButton> self(this);
    context_.model->originalsDeletion().move(ids, {}, [self](const std::optional<std::string>& refusal) {
        if (self) self->finished(refusal);
    });
}

// The flag is cleared before refresh(), which reads it to enable the button. The alert comes last
// because the default one blocks until it is closed. No refusal means no message.
void DeleteOriginalButton::finished(const std::optional<std::string>& refusal) {
    inFlight_ = false;
    refresh();
    if (refusal) alert_(tr("Could Not Delete the Original"), QString::fromStdString(*refusal), window());
}

} // namespace shrinkwell
