/*
 * Passes the job screens' commands and questions on to the queue, with the few choices that are
 * made on the way. It keeps no job list of its own: the figures and results are read from the
 * queue at each call. Compress Again and the copying of fields can be rerouted through services
 * given at construction.
 */
#include "appmodel/jobs/JobsModel.h"

#include "appmodel/jobs/CompletedTexts.h"
#include "appmodel/jobs/JobResults.h"

#include <algorithm>

namespace shrinkwell {

// The signals are references to the queue's own, so a listener here hears the queue directly, and
// the queue must outlive this model.
JobsModel::JobsModel(QueueManager& queue, Services services)
    : jobsChanged(queue.jobsChanged), jobsLeaving(queue.jobsLeaving), stateChanged(queue.stateChanged), telemetryChanged(queue.telemetryChanged),
      lastErrorChanged(queue.lastErrorChanged), queue_(queue), services_(std::move(services)) {}

JobsModel::Counts JobsModel::counts() const {
    return {.queued = count(JobStatus::pending) + count(JobStatus::running),
            .completed = count(JobStatus::completed),
            .keptAsIs = count(JobStatus::skipped),
            .failed = count(JobStatus::failed)};
}

void JobsModel::toggleRun() {
    if (queue_.isActive()) queue_.pause();
    else queue_.start();
}

void JobsModel::compressAgain(const std::set<std::string>& ids) {
    if (services_.compressAgain) services_.compressAgain(ids);
    else queue_.compressAgain(ids);
}

// Without the service this does nothing; the queue has no fallback for it.
void JobsModel::copyFieldsAgain(const std::set<std::string>& ids) {
    if (services_.copyFieldsAgain) services_.copyFieldsAgain(ids);
}

// all_of is true for an empty range, so no jobs at all also gives false. One running and one
// failed job give true.
bool JobsModel::canRemove(JobsView jobs) {
    return !std::all_of(jobs.begin(), jobs.end(), [](const EncodeJob& j) { return j.run.status == JobStatus::running; });
}

std::string JobsModel::removalWarning(const std::set<std::string>& ids) const {
    // Found by id, so the warning costs what leaves, however long the list.
    std::vector<const EncodeJob*> removed;
    // An id no longer in the list is skipped. The pointers refer into the queue's list and serve
    // only this call.
    for (const auto& id : ids)
        if (const auto at = queue_.position(id)) removed.push_back(&jobs()[*at]);
    return CompletedTexts::removalWarning(removed);
}

void JobsModel::clear(Scope scope) {
    switch (scope) {
    case Scope::completed: return queue_.clearCompleted();
    case Scope::failed: return queue_.clearFailed();
    case Scope::keptAsIs: return queue_.clearKeptAsIs();
    case Scope::queue: return;
    }
}

void JobsModel::perform(const JobAction& action, JobActions::Services services) {
    // The menu's Compress Again adds jobs as the footer's does.
    if (action.command == JobAction::Command::compressAgain) return compressAgain(action.ids);
    // Set here over whatever the screen passed, so menu actions reach the same queue and service
    // as this model's own commands.
    services.queue = &queue_;
    services.copyFieldsAgain = services_.copyFieldsAgain;
    JobActions::perform(action, jobs(), services);
}

ResultViewing JobsModel::resultViewing(const EncodeJob& job) const {
    return ResultViewing::make(job, jobs(), JobResults::assetExists);
}

std::optional<ResultViewing> JobsModel::resultShowing(const MediaSource& source) const {
    const EncodeJob* job = ResultViewing::jobShowing(source, jobs());
    if (!job) return std::nullopt;
    return resultViewing(*job);
}

PreviewNavigator::List JobsModel::completedResults() const {
    // The closures hold the queue's address and not this model, so the list may outlive the model
    // but not the queue.
    const QueueManager* queue = &queue_;
    // Fetched anew at each call, so positions follow the list as it is now.
    auto completed = [queue] { return queue->completed(); };
    PreviewNavigator::List list;
    list.count = [completed] { return int(completed().size()); };
    list.source = [completed](int position) -> std::optional<MediaSource> {
        const auto jobs = completed();
        // The list may have shrunk since the caller took its count or position.
        if (position < 0 || position >= int(jobs.size())) return std::nullopt;
        return ResultViewing::resultSourceOf(jobs[std::size_t(position)]);
    };
    list.index = [completed](const std::string& itemKey) -> std::optional<int> {
        const auto jobs = completed();
        for (std::size_t i = 0; i < jobs.size(); ++i)
            if (ResultViewing::resultSourceOf(jobs[i]).itemKey() == itemKey) return int(i);
        return std::nullopt;
    };
    return list;
}

} // namespace shrinkwell
