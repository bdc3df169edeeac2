/*
 * Keeps the Add to Queue action in step with a selection. New items, changes to the job list and
 * the enqueuer's signals lead to the same recalculation, which asks the enqueuer for the action
 * and then notifies observers, even if the result is equal.
 */
#include "appmodel/browser/AddToQueueCommand.h"

#include "appmodel/AppModel.h"

namespace shrinkwell {

AddToQueueCommand::AddToQueueCommand(AppModel* model, SelectionList list) : model_(model), list_(list) {
    if (model_) {
        // The slots capture this object, so it must stay at one address while they are connected.
        watches_.push_back(model_->queue().jobsChanged.connect([this](const JobListChange& change) {
            // Progress ticks change nothing here.
            if (!change.removed.empty() || !change.inserted.empty() || !change.updated.empty()) refresh();
        }));
        watches_.push_back(model_->enqueuer().processedIdentifiersChanged.connect([this] { refresh(); }));
        watches_.push_back(model_->enqueuer().videoQualitiesChanged.connect([this] { refresh(); }));
    }
    // Runs without a model too, giving the empty action its photo or video form.
    refresh();
}

void AddToQueueCommand::setItems(std::vector<MediaItem> items) {
    items_ = std::move(items);
    refresh();
}

void AddToQueueCommand::press() {
    if (!model_ || action_.count < 1 || items_.empty()) return;
    model_->enqueuer().enqueueSelection(items_);
    refresh();
}

void AddToQueueCommand::refresh() {
    if (model_) action_ = model_->enqueuer().addToQueueAction(items_, list_);
    else action_ = AddToQueueAction{.isPhotos = list_ == SelectionList::photos};
    changed.emit();
}

} // namespace shrinkwell
