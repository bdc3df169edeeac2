/*
 * Matches the selected items with the queue's jobs by source key. The ids are worked out afresh on
 * each call, so the changed signal carries no data and listeners ask again.
 */
#include "appmodel/browser/DeletableOriginals.h"

#include "appmodel/AppModel.h"

namespace shrinkwell {

DeletableOriginals::DeletableOriginals(AppModel* model) : model_(model) {
    if (model_)
        watches_.push_back(model_->queue().jobsChanged.connect([this](const JobListChange& change) {
            // Progress ticks change nothing here.
            if (!change.removed.empty() || !change.inserted.empty() || !change.updated.empty()) changed.emit();
        }));
}

void DeletableOriginals::setItems(std::vector<MediaItem> items) {
    items_ = std::move(items);
    changed.emit();
}

std::set<std::string> DeletableOriginals::jobIDs() const {
    std::set<std::string> ids;
    // Skips the walk over the queue when nothing is selected.
    if (!model_ || items_.empty()) return ids;
    std::set<std::string> sources;
    // A set of keys keeps the test per job cheap for a large selection. Two completed jobs of one
    // source both give their ids, provided each allows the deletion.
    for (const MediaItem& item : items_) sources.insert(item.source.itemKey());
    for (const EncodeJob& job : model_->queue().jobs())
        if (job.run.status == JobStatus::completed && job.canDeleteOriginal() && sources.count(job.source.itemKey()))
            ids.insert(job.id);
    return ids;
}

} // namespace shrinkwell
