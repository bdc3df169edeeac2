#pragma once
// Moving the originals of finished jobs to Recently Deleted once their copies are safe in the library
// and in Originals. Every check runs before anything is deleted, so one doubtful job holds back the
// whole request; the library then asks the user, and the queue and the journal record what went.
#include "appmodel/DeletionSummary.h"
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "queue/EncodeQueue.h"
#include "runtime/Dates.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class OriginalsDeletion {
public:
    // Called on the main thread: none when the originals went, when nothing needed deleting and when
    // the user declined; otherwise the refusal or failure as a sentence, and nothing was deleted.
    using Done = std::function<void(const std::optional<std::string>& refusal)>;
    // Moves library assets to Recently Deleted; throws PhotoLibraryError. Blocks, off the main thread.
    using DeleteAssets = std::function<void(const std::vector<std::string>& identifiers)>;

    // `libraryChanged` runs on the main thread once originals went and the queue recorded it, before
    // `moved` is sent.
    OriginalsDeletion(MainQueue& main, QueueManager& queue, DeleteAssets deleteAssets, std::function<TimePoint()> now,
                      std::function<void()> libraryChanged = {});
    ~OriginalsDeletion();

    // What the confirmation shown before `move` says: the originals it would move for these jobs.
    DeletionSummary summary(const std::set<std::string>& ids) const;

    // Moves the originals of the named jobs that may lose theirs. `withoutCopy` names the jobs the
    // user lets go although their imported copy is no longer in the library.
    void move(const std::set<std::string>& ids, const std::set<std::string>& withoutCopy, Done done);
    // After a run that started at `runStartedAt`: the originals of the jobs finished since then that
    // asked to lose them, as long as their copy is still in the library. Jobs whose copy has gone are
    // left for the user; a refusal or failure is published in `error`.
    void moveFinished(TimePoint runStartedAt);

    // Originals went to Recently Deleted (asked for or at the end of a run): what went.
    Signal<DeletionSummary> moved;
    // The refusal or failure of the last automatic move, until the view clears it.
    const std::optional<std::string>& error() const { return error_; }
    void clearError();
    Signal<> errorChanged;

    // The checks alone, on jobs in queue order: the first refusal, or none. Reads the library, the journal the
    // program keeps now (`ownJournal`) and the archive on disk; any thread.
    static std::optional<std::string> refusal(JobsView selected, const std::set<std::string>& withoutCopy,
                                              const std::string& ownJournal);
    // The jobs `move` would take the originals of: those named that may lose theirs, in queue order.
    static std::vector<EncodeJob> selected(JobsView jobs, const std::set<std::string>& ids);
    // The jobs `moveFinished` considers, in queue order.
    static std::vector<EncodeJob> finishedSince(JobsView jobs, TimePoint runStartedAt);

    static constexpr const char* copyMissing = "The verified copy is no longer in the library. Review this job in Completed.";
    static constexpr const char* unreadableOriginal = "The library could not read the current original.";
    static constexpr const char* changedOriginal = "The original changed since this job started. Review it again before deleting it.";

private:
    // True when the queue's stored jobs are still loading: `again` then runs once they are in the list.
    bool waitsForLoad(std::function<void(OriginalsDeletion&)> again);
    void finish(std::vector<EncodeJob> went, const std::set<std::string>& withoutCopy, const Done& done);
    // The journal the settings name now; the first job's own where no settings stand behind the queue.
    std::string ownJournal(JobsView selected) const;

    QueueManager& queue_;
    DeleteAssets deleteAssets_;
    std::function<TimePoint()> now_;
    std::function<void()> libraryChanged_;
    std::optional<std::string> error_;
    MainQueueAnchor<OriginalsDeletion> anchor_;
    // One deletion at a time, never on the main thread: the library's confirmation may wait for the
    // user. Declared last, so it is joined while everything it uses is still there.
    TaskPool worker_{1, "Shrinkwell.orig"};
};

} // namespace shrinkwell
