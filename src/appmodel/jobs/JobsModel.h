#pragma once
// The job screens' model: the queue's jobs, run state and file problems as the job screens, the
// sidebar and the previews read them, and every command they give the queue with the rule of which
// jobs it takes. Screens hold this, never the queue.
#include "appmodel/jobs/HeldSpace.h"
#include "appmodel/jobs/JobActions.h"
#include "appmodel/jobs/JobStatistics.h"
#include "appmodel/jobs/QueueTexts.h"
#include "appmodel/preview/PreviewNavigator.h"
#include "appmodel/preview/ResultViewing.h"
#include "model/jobs/EncodeJob.h"
#include "queue/EncodeQueue.h"
#include "runtime/Dates.h"
#include "runtime/Signal.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class JobsModel {
public:
    using Statistics = QueueManager::Statistics;

    // The job lists of the sidebar's Activity group.
    enum class Scope { queue, completed, failed, keptAsIs };

    struct Services {
        // Copies titles and captions to finished jobs' imported copies again; none without a library.
        std::function<void(const std::set<std::string>&)> copyFieldsAgain;
        // Compress Again as the application adds jobs (Enqueuer::compressAgain); the queue's own
        // when none is given.
        std::function<void(const std::set<std::string>&)> compressAgain;
    };

    // The badges of the Activity rows; the queue's counts are kept with each change, so this walks nothing.
    struct Counts {
        int queued = 0; // pending and running; cancelled jobs stay in the list uncounted
        int completed = 0;
        int keptAsIs = 0;
        int failed = 0;
        bool operator==(const Counts&) const = default;
    };

    explicit JobsModel(QueueManager& queue, Services services = {});
    JobsModel(const JobsModel&) = delete;
    JobsModel& operator=(const JobsModel&) = delete;

    // --- Published state (main thread): the queue's values; its signals fire after they changed.
    const OrderedJobs& jobs() const { return queue_.jobs(); }
    // Completed jobs, the newest finished first.
    std::vector<EncodeJob> completed() const { return queue_.completed(); }
    // The job's place in jobs(); none when it is not in the list.
    std::optional<std::size_t> position(const std::string& id) const { return queue_.position(id); }
    // Each item's latest job, for the inspectors' per-item marks.
    const JobIndex::LatestBySource& latestJobBySource() const { return queue_.latestJobBySource(); }
    bool isActive() const { return queue_.isActive(); }
    bool hasCurrentJob() const { return queue_.currentJobID().has_value(); }
    std::optional<EncodeJob> currentJob() const { return queue_.currentJob(); }
    int count(JobStatus status) const { return queue_.count(status); }
    int pendingCount() const { return queue_.pendingCount(); }
    bool ownsQueue() const { return queue_.ownsQueue(); }
    // True while the queue file's jobs are still being read; `then` runs once they are in the list.
    bool isLoading() const { return queue_.isLoading(); }
    void whenLoaded(std::function<void()> then) { queue_.whenLoaded(std::move(then)); }
    bool isReadOnly() const { return queue_.isReadOnly(); }
    const std::optional<std::string>& readOnlyReason() const { return queue_.readOnlyReason(); }
    // What the queue's banner says: why the queue is read-only, else the latest problem with its file.
    const std::optional<std::string>& problem() const {
        return queue_.readOnlyReason() ? queue_.readOnlyReason() : queue_.lastError();
    }
    const std::optional<Seconds>& estimatedRemaining() const { return queue_.estimatedRemaining(); }
    double sessionProgress() const { return queue_.sessionProgress(); }
    const SensorSnapshot& sensors() const { return queue_.sensors(); }
    const QuietStatus& quietStatus() const { return queue_.quietStatus(); }
    QueueTexts::State state() const { return QueueTexts::State::of(queue_); }
    Signal<const JobListChange&>& jobsChanged;
    // Before jobsChanged names them removed: their ids and their places, ascending.
    Signal<const std::vector<std::string>&, const std::vector<std::size_t>&>& jobsLeaving;
    Signal<>& stateChanged;     // isActive, current job, cancelling
    Signal<>& telemetryChanged; // sensors, quietStatus, estimatedRemaining
    Signal<>& lastErrorChanged;
    // Whether a change can alter a count, a figure or a job's status: jobs came, went or changed. A
    // progress tick or a move alters none.
    static bool altersFigures(const JobListChange& change) {
        return !change.removed.empty() || !change.inserted.empty() || !change.updated.empty();
    }

    // --- Figures
    Counts counts() const;
    Statistics statistics() const { return queue_.statistics(); }
    JobStatistics figures() const { return JobStatistics::of(queue_.countedTotals()); }
    // `recentlyDeletedSince`: what the library's Recently Deleted holds now (RecentlyDeletedSpace).
    HeldSpace heldSpace(const std::map<std::string, TimePoint>& recentlyDeletedSince, TimePoint now) const {
        return HeldSpace::of(queue_.countedTotals(), recentlyDeletedSince, now);
    }

    // --- Commands
    // Pauses a run under way, else starts one.
    void toggleRun();
    void cancelCurrent() { queue_.cancelCurrent(); }
    // While held no job starts and the run stays as it is (QueueManager::holdStarts).
    void holdStarts(bool held) { queue_.holdStarts(held); }
    void cancel(const std::set<std::string>& ids) { queue_.cancel(ids); }
    // Retry takes the failed, cancelled and kept jobs among `ids` (JobFooter::isRetryable); the
    // others stay as they are.
    void retry(const std::set<std::string>& ids) { queue_.retry(ids); }
    // Compress Again adds a new job for each completed job among `ids`, through the service when
    // given, which starts the queue as adding items does.
    void compressAgain(const std::set<std::string>& ids);
    void copyFieldsAgain(const std::set<std::string>& ids);
    // Moves the queued jobs before `beforeID`, or to the end of the queued jobs.
    void move(const std::set<std::string>& ids, const std::optional<std::string>& beforeID) { queue_.move(ids, beforeID); }
    // Remove from List can act on these jobs: a running job stays until it is cancelled, so running
    // jobs alone cannot be removed.
    static bool canRemove(JobsView jobs);
    // The warning before removing jobs whose originals could still leave the library; "" when none.
    std::string removalWarning(const std::set<std::string>& ids) const;
    // Removes the jobs from the list, running ones excepted.
    void remove(const std::set<std::string>& ids) { queue_.remove(ids); }
    // Empties one finished list; the queue's own list is never cleared this way.
    void clear(Scope scope);
    // Carries out a chosen menu action; the screen gives what it shows and opens.
    void perform(const JobAction& action, JobActions::Services services);

    // --- Results in the viewer
    // A finished job's copy beside its original, as the library and the disk have them now.
    ResultViewing resultViewing(const EncodeJob& job) const;
    // The result of the finished job whose copy `source` names; none when no job's copy does.
    std::optional<ResultViewing> resultShowing(const MediaSource& source) const;
    // The Completed list's results in the viewer's order, to step through (reveal and focus unset).
    PreviewNavigator::List completedResults() const;

private:
    QueueManager& queue_;
    Services services_;
};

} // namespace shrinkwell
