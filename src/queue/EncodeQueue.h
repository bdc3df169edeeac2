#pragma once
// The job queue: the updates a job sends, the processing seam, and the QueueManager that runs them.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/RunEstimate.h"
#include "platform/sensors/SystemSensors.h"
#include "queue/CountedTotals.h"
#include "queue/JobIndex.h"
#include "queue/JobListChange.h"
#include "queue/JournalLocks.h"
#include "queue/OrderedJobs.h"
#include "queue/QueueLock.h"
#include "queue/QueueSaver.h"
#include "queue/QueueStore.h"
#include "queue/SessionProgress.h"
#include "queue/StartUpSweep.h"
#include "queue/ThermalGovernor.h"
#include "runtime/Dates.h"
#include "runtime/MainQueue.h"
#include "runtime/MainQueueAnchor.h"
#include "runtime/Signal.h"
#include "runtime/TaskPool.h"
#include "runtime/TemporaryFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace shrinkwell {

// A progress message from the job processor to the queue.
struct JobUpdate {
    std::string stage = {}; // short present-participle phrase
    std::optional<double> fraction = {};
    std::optional<std::string> outputPath = {};
    std::optional<std::string> partialPath = {}; // the file being written
    std::optional<std::string> originalPath = {};
    bool operator==(const JobUpdate&) const = default;
};

// The seam between the queue and the job processor.
class JobProcessing {
public:
    using UpdateFn = std::function<void(const JobUpdate&)>;
    virtual ~JobProcessing() = default;
    // Runs one job to its end on a worker thread. `update` may be called from any thread. When
    // `stop` is requested the job ends promptly (its child processes terminated) with a cancelled
    // outcome. Every failure ends in an outcome; an exception that escapes anyway counts as a
    // failure with its message.
    virtual JobOutcome process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) = 0;
    // Jobs that left the list, none of them running, whose last run may have ended before it
    // finished what it moved into place (a failed or interrupted run): what such a run left for a
    // later run of the same job to take over now belongs to nobody. Called on the main thread, so
    // it only hands the work on, and takes each job in the block the list held it in: a Clear of
    // thousands moves no record. No default: a processor that wraps another must pass them on.
    virtual void left(std::vector<std::unique_ptr<EncodeJob>> jobs) = 0;
};

// Frees up to `count` of the items from the last back, so nothing moves; whether any are left. Freeing
// a long list a slice a turn keeps each turn of the main thread short.
template <typename Item>
bool releaseFromEnd(std::vector<Item>& items, size_t count) {
    items.erase(items.end() - ptrdiff_t(std::min(items.size(), count)), items.end());
    return !items.empty();
}

// The job queue: the ordered list of jobs, the run loop that runs one video job alone or up to
// four photo jobs at once, and the queue file behind its cross-process lock. Lives on the main
// thread; jobs run on worker threads and report back through the main queue.
class QueueManager {
public:
    // Totals of the completed jobs with a known output size, each source once (countedResults).
    using Statistics = CountedTotals::Totals;

    struct Options {
        // Wall clock of every date the queue writes and of the 5-second save rule.
        std::function<TimePoint()> now;
        // The folders jobs work in now (the private work folder, the output root's Temp): work
        // folders of ours that no job names are removed at start-up. Empty means the default work
        // folder (WorkFolder::location(), private to the user). A folder a job names is never added.
        std::vector<std::filesystem::path> workRoots;
        // The folders the program writes into now (the output root with its Compressed and Originals
        // folders): temporaries that a crash left in them or their sub-folders, and partial copies
        // no job names, are removed in the background at start-up. A folder a job names is never
        // added; the storage folder is cleaned at once.
        std::vector<std::filesystem::path> outputFolders;
        // The folders and journal the settings name now: at start-up, a file a run of an item that no
        // listed job names moved into Compressed or Originals without finishing goes, as that journal
        // tells (StartUpSweep). None: no journal is read.
        std::optional<JobFolders> settingsFolders;
        // How long an unlocked temporary must have been left unchanged to count as a leftover;
        // nothing means TemporaryFiles::leftoverAge.
        std::optional<Seconds> leftoverAge;
        // Items of a request that a call to enqueue checks at once; the rest follow in turns of the
        // main queue, this many at a time, so a request of thousands never holds the window.
        // Nothing means defaultEnqueueSlice.
        std::optional<size_t> enqueueSlice;
        // Reads the queue file on a worker, so a long list never holds the window: the list stays
        // empty until its jobs arrive as one insertion. A change, a start or a flush asked for
        // meanwhile first waits for them. Off, the constructor returns with the list loaded.
        bool loadOnWorker = false;
        // The locks of this run of the program, which its jobs hold beside each journal they write
        // and its processor asks before it removes what other runs left. None: the queue's own.
        std::shared_ptr<JournalLocks> journalLocks;
    };

    static constexpr size_t defaultEnqueueSlice = 50;
    // Items of the waiting requests whose sources are read and hashed a turn (for isArriving), ahead
    // of the checks: a request of 100,000 is noted without reading every item in one turn.
    static constexpr size_t hashSlice = 4096;

    // Takes the lock beside the queue file, loads the list (on a worker with loadOnWorker) and, with
    // the lock, repairs jobs left running by a crash and removes their leftovers and the temporaries
    // of interrupted writes.
    QueueManager(QueueStore store, JobProcessing& processor, ThermalGovernor* governor, MainQueue& mainQueue,
                 Options options);
    QueueManager(QueueStore store, JobProcessing& processor, ThermalGovernor* governor, MainQueue& mainQueue)
        : QueueManager(std::move(store), processor, governor, mainQueue, Options{}) {}
    // Cancels and waits for running jobs, then releases the lock.
    ~QueueManager();
    QueueManager(const QueueManager&) = delete;
    QueueManager& operator=(const QueueManager&) = delete;

    // The default folder of job work folders.
    static std::filesystem::path defaultWorkRoot();

    // Published state (main thread). Each signal fires after its value changed.
    const OrderedJobs& jobs() const { return jobs_; }
    // The job's place in jobs(); none when it is not in the list.
    std::optional<size_t> position(const std::string& id) const { return index_.position(id); }
    // True while a run takes new jobs. pause() clears it at once while the running jobs go on.
    bool isActive() const { return isActive_; }
    const std::optional<std::string>& currentJobID() const { return currentJobID_; }
    // A cancel of the running work was asked for and a job it stopped is still winding down. Jobs
    // started after the cancel are not waited for.
    bool isCancellingCurrent() const { return !cancelling_.empty(); }
    const SensorSnapshot& sensors() const { return sensors_; }
    const QuietStatus& quietStatus() const { return quietStatus_; }
    const std::optional<Seconds>& estimatedRemaining() const { return estimatedRemaining_; }
    bool ownsQueue() const { return static_cast<bool>(lock_); }
    // Another process owns the queue, or its file could neither be read nor kept aside: the list is
    // shown as stored, never saved or run, and every change is refused with a sentence in lastError.
    bool isReadOnly() const { return readOnlyReason_.has_value(); }
    // Why the queue is read-only, as a sentence for the user.
    const std::optional<std::string>& readOnlyReason() const { return readOnlyReason_; }
    // The latest problem with the queue file, as a sentence for the user: a save that failed (until
    // a later save succeeds), a report.csv that could not be written (until one is), an unreadable
    // file found at start-up and kept aside, or a change refused because the queue is read-only.
    const std::optional<std::string>& lastError() const { return lastError_; }
    // True once the start-up sweep of leftovers in the work and output folders has ended; it runs
    // on a worker after the first turn of the main queue, and only in the process that owns the queue.
    bool leftoversSwept() const { return leftoversSwept_; }
    // True until the jobs of the queue file are in the list (only with Options::loadOnWorker).
    bool isLoading() const { return loader_.joinable(); }
    // Calls `then` on the main thread once the file's jobs are in the list: at once when they are.
    void whenLoaded(std::function<void()> then);
    // Takes the file's jobs over now, waiting for the worker when it has not finished: for a decision
    // that must read them before it returns, as every change of the list does first.
    void awaitLoad();
    // The list changed, as the change says; never sent for a change that changed nothing.
    Signal<const JobListChange&> jobsChanged;
    // These jobs are about to leave the list, which still holds them; jobsChanged names them next.
    // A view takes their rows out while every row still has its job, then only shifts the others.
    // Their ids, and beside each its place in the list, ascending: no list looks them up again.
    Signal<const std::vector<std::string>&, const std::vector<std::size_t>&> jobsLeaving;
    Signal<> stateChanged;     // isActive, currentJobID, isCancellingCurrent
    Signal<> telemetryChanged; // sensors, quietStatus, estimatedRemaining
    Signal<> lastErrorChanged;

    // Hooks set by the owner, called on the main thread.
    std::function<void()> willStart;
    std::function<void()> didStop;
    std::function<void(const EncodeJob&)> didComplete;
    // The folders and the journal the settings name now: a retried or recompressed job takes them,
    // and a finished job is reported only beside this journal, never where a stored job's record
    // says. Empty: jobs keep their own and are reported beside their own journal.
    std::function<JobFolders()> currentFolders;

    int photoConcurrency = 4;

    // Starts a run when this process owns the queue, no run is under way and a job is pending. After
    // a pause it resumes: the run goes on with the next pending job once the running ones ended.
    void start();
    // Takes no further job: isActive turns false at once, running jobs end normally, and the run
    // ends (governor stopped, didStop called) when the last of them has. A later start() resumes.
    void pause();
    // While held, no job starts, whatever else asks: the running ones go on, isActive and the run stay
    // as they are (nothing says "Paused"), and released, the run takes its next job as it would have.
    // For a question whose answer may end the program: it names what runs, and nothing else may begin.
    void holdStarts(bool held);

    // Saves run on a worker thread, a few times a second at most. This waits until every change so
    // far is on disk and publishes the outcome at once; the destructor writes the last change too.
    void flush();

    // Jobs checked and made only as their turn comes, so that a call costs no more than noting the
    // request, however many items it names.
    struct JobRequest {
        size_t size = 0; // items
        // The item of job `i`, by which a job already waiting or running is found.
        std::function<const MediaSource&(size_t i)> source;
        // Job `i`, or none when the caller's own rules leave the item out; called at most once for
        // each, in order, on the main thread (or in the destructor), never for an item with a job
        // waiting or running. It must not reach its caller's objects, which may be gone by then.
        // `source` and `make` are freed in later turns of the main thread once every item was checked.
        std::function<std::optional<EncodeJob>(size_t i)> make;
        // Once every item was checked: how many jobs the list took. Not called when the queue goes
        // away first.
        std::function<void(int taken)> done;
        // Once every item was checked: frees up to `count` of the items the functions hold, from the
        // last back, and says whether any are left. Called a slice a turn, so that a request of
        // 100,000 items is not freed in one turn; without it the functions go in one turn.
        std::function<bool(size_t count)> releaseItems;
    };

    // List operations. Each change is saved at once; a read-only queue refuses them.
    // Adds a job for each item that has no job pending or running as its turn comes (an item named
    // twice is added once). Items past the slice (Options::enqueueSlice) are checked in later turns
    // of the main queue, in order and after those of every earlier call; flush() and the destructor
    // take them all at once. Returns how many jobs joined the list during the call; `done` hears
    // them all.
    int enqueue(std::vector<EncodeJob> jobs);
    int enqueue(JobRequest request);
    // Whether the item waits for its turn in a request not checked yet.
    bool isArriving(const MediaSource& source) const;
    // Whether a job of the item is pending or running, or one may be on its way in.
    bool waits(const MediaSource& source) const { return index_.isBusy(source.itemKey()) || isArriving(source); }
    void remove(const std::set<std::string>& ids);
    void cancel(const std::set<std::string>& ids);
    void cancelCurrent();
    void retry(const std::set<std::string>& ids);
    int compressAgain(const std::set<std::string>& ids);
    void moveQueued(const std::set<size_t>& fromOffsets, size_t toOffset);
    // Moves the named queued jobs, in their order, before the queued job `beforeID`, or to the end
    // of the queued jobs when none is named. Named by id so that a job that leaves the queued jobs
    // meanwhile (the running one completing during a drag) cannot shift the move onto other jobs;
    // a target that left the queued jobs moves nothing.
    void move(const std::set<std::string>& ids, const std::optional<std::string>& beforeID);
    void moveToTop(const std::set<std::string>& ids);
    void moveToBottom(const std::set<std::string>& ids);
    void clearCompleted();
    void clearFailed();
    void clearKeptAsIs();
    void markOriginalsDeleted(const std::set<std::string>& ids, TimePoint at);
    void setFieldsCopied(const std::string& id, bool copied, const std::vector<std::string>& warnings);

    // Maintained with each change: no list walk.
    int pendingCount() const { return index_.count(JobStatus::pending); }
    int count(JobStatus status) const { return index_.count(status); }

    // The lists of the job screens (copies, in list order or newest first).
    std::vector<EncodeJob> queued() const;
    std::vector<EncodeJob> pending() const;
    std::vector<EncodeJob> completed() const;
    std::vector<EncodeJob> failed() const;
    std::vector<EncodeJob> keptAsIs() const;
    std::optional<EncodeJob> currentJob() const;
    // The last job in list order for each item key ("photos:<id>" or "file:<path>"); maintained
    // with each change.
    const JobIndex::LatestBySource& latestJobBySource() const { return index_.latestBySource(); }
    // Whether a job of the item (MediaSource::itemKey) waits or runs.
    bool isBusy(const std::string& itemKey) const { return index_.isBusy(itemKey); }

    Statistics statistics() const { return counted_.all(); }
    // The saved-space figures over the counted results; maintained with each change.
    const CountedTotals& countedTotals() const { return counted_; }
    // Done fraction of the current (or last) run, weighted by source size; maintained with each change.
    double sessionProgress() const { return session_.fraction(); }

private:
    struct Running {
        TimePoint startedAt;
        // The job's own, not its pool task's: a job stopped before a thread took it still runs to
        // say it was cancelled.
        std::stop_source stop;
    };

    // What the worker reads and prepares, so the main thread only takes it over.
    struct Load {
        OrderedJobs jobs; // recovered
        std::optional<std::string> problem;
        bool mustNotSave = false;
        bool recovered = false; // jobs left running became pending: the file must be saved
        JobIndex index;
        CountedTotals counted;
        std::unique_ptr<QueueSaver> saver; // only when the queue may be changed
        std::vector<std::string> ids;      // of the jobs, in order, to announce them (loadOnWorker)
        StartUpSweep::Listed listed;       // what the start-up sweep leaves
    };
    Load readFile(bool owner, std::optional<std::string> readOnlyReason, const MainQueueAnchor<QueueManager>::Weak& weak) const;
    // Takes the read list over; announces it as one insertion when `announce`.
    void takeLoad(Load load, bool announce);
    StartUpSweep startUpSweep() const;
    // Starts the sweep of the work and output folders after this turn, leaving what `listed` holds;
    // `retired` is freed by the sweep's worker.
    void removeLeftoverTemporaries(StartUpSweep::Listed listed, std::vector<std::string> retired);
    void scheduleLoop();
    void advance();
    void stopRun();
    // Starts photo jobs up to the limit, announced as one change.
    void launchPhotos();
    // Starts the next photo job that may run now; its id, none when no job may start.
    std::optional<std::string> launchPhoto();
    void launch(size_t index);
    void jobEnded(const std::string& id, JobOutcome outcome);
    // Records the outcomes of the jobs that ended since the last turn, as one change.
    void recordEnded();
    void apply(const JobUpdate& update, const std::string& id);
    // Records the job's outcome; the caller announces the change. None when the job left the list.
    EncodeJob* finish(const std::string& id, const JobOutcome& outcome, Seconds elapsed);
    // A job of this run that finished adds the time it ran to its kind's pace.
    void noteRunBusy(const EncodeJob& job);
    void receiveTelemetry(const SensorSnapshot& snapshot, const QuietStatus& status);
    // Saves when this process owns the queue; the clock of the 5-second rule. An urgent save is
    // written without waiting for the saver's pace.
    void persist(bool urgent = false);
    // Hands the saver the jobs changed since the last save; a failure reaches lastError later.
    void save(bool urgent = false);
    // Notes what the next save must carry.
    void noteUnsaved(const JobListChange& change);
    void applySaveResult(const QueueSaver::Result& result);
    enum class FileStep { load, save, change };
    bool changeRefused(); // true, with the reason published, when the queue is read-only
    void setLastError(std::optional<std::string> error, FileStep step);
    bool sourceIsRunning(const EncodeJob& job) const;
    void clear(JobStatus status);
    EncodeJob* find(const std::string& id);
    void setCurrent(std::optional<std::string> id);
    // Saves the list and publishes the change, unless it changed nothing.
    void changed(const JobListChange& change);
    // A job changed in place from status `before`: the index and the session's totals follow.
    void jobChanged(const EncodeJob& job, JobStatus before) {
        index_.changed(job, before);
        session_.changed(job, before, isActive_);
        counted_.changed(jobs_, index_, job);
    }
    // After reorders.
    void reindex(const std::unordered_set<MediaSource>& touchedSources) {
        index_.reindex(jobs_, touchedSources);
        pendingFrom_ = 0;
        counted_.rearranged(jobs_, index_);
    }
    // The place of the first pending job (the end when none waits). A run takes jobs in list order,
    // so the search starts where the last one ended.
    size_t firstPending();
    void reordered();
    // A slice of the items on their way in, in the call that asks or in a later turn, or all of them.
    enum class Take { call, turn, all };
    // Checks the items on their way in that `take` names, moves their jobs into the list and
    // announces them; schedules the next turn when more wait.
    void takeIncoming(Take take);
    // Hashes up to `limit` items of the waiting requests, in order.
    void hashIncoming(size_t limit) const;
    // A request whose items were all checked, to be told how many jobs it added.
    struct Answered {
        std::function<void(int)> done;
        int taken = 0;
    };
    // Checks up to `limit` items on their way in and moves their jobs into the list, naming them in
    // `change`; returns how many items it checked.
    size_t moveIncoming(size_t limit, JobListChange& change, std::vector<Answered>& answered);
    // Removes the jobs at these places (ascending, each once).
    void removeAt(const std::vector<std::size_t>& places);

    QueueStore store_;
    JobProcessing& processor_;
    ThermalGovernor* governor_;
    Options options_;
    std::unique_ptr<QueueLock> lock_;
    // Held beside each journal this run's jobs write and the start-up sweep reads, for the whole
    // run: shared with the sweep's worker and the jobs' threads.
    std::shared_ptr<JournalLocks> journalLocks_;
    std::optional<std::string> readOnlyReason_;

    OrderedJobs jobs_;
    JobIndex index_;
    // Requests whose items are not all checked yet, in the order of the calls.
    struct Incoming {
        JobRequest request;
        // What may still be on its way in, by a hash of each item's source: a bucket holds its
        // last item's place + 1 (0: none), and each item the place + 1 of the one before it in
        // its bucket, so a bucket lists its items from the last back. Built a slice a turn ahead
        // of the checks (hashSlice), or at once by the first question before it is complete. Made
        // without writing them (the buckets zeroed by the allocator) and mapped on a worker
        // (roomMapper_): the call that notes a request of 100,000 writes none of their megabytes.
        struct FreeArray {
            void operator()(size_t* array) const { std::free(array); }
        };
        std::unique_ptr<size_t[], FreeArray> buckets;
        std::unique_ptr<size_t[]> earlier;
        std::unique_ptr<size_t[]> hashes;
        size_t bucketCount = 0; // a power of two
        mutable size_t hashed = 0; // the items before it are in the buckets
        // Adds up to `limit` more items to the buckets; returns how many it added.
        size_t hash(size_t limit) const;
        size_t next = 0; // the first item not checked yet
        std::shared_ptr<int> taken = std::make_shared<int>(0);
    };
    std::deque<Incoming> incoming_;
    // The items of a request all checked, freed on this thread a slice a turn: at once it would
    // hold the window about as long as making them did. Not on another thread: the allocator hands
    // blocks freed there back to the thread that made them, which would then take them all in one
    // of its own allocations. Their storage, emptied, goes to `releaser_`: unmapping the hundreds
    // of megabytes a long request fills costs the kernel tens of milliseconds on a busy machine,
    // and a block that large goes back to the system on the thread that frees it, not to the
    // thread that made it.
    std::deque<Incoming> releasedBatches_;
    bool releaseScheduled_ = false;
    static constexpr size_t releaseSlice = 2048; // a request's items freed a turn
    TaskPool releaser_{1, "Shrinkwell.free"};
    // Maps the memory a request's hashes will fill before this thread writes it: a page fault
    // every few items, each a zeroed page, was much of what a turn of adding cost this thread.
    TaskPool roomMapper_{1, "Shrinkwell.room"};
    // Maps [begin, begin + bytes) on roomMapper_ when it is at least mapAheadFrom bytes.
    void mapAhead(const void* begin, size_t bytes);
    static constexpr size_t mapAheadFrom = 64 << 10;
    // Frees the batch on this thread in later turns (releasedBatches_).
    void release(Incoming batch);
    void scheduleRelease();
    void releaseTurn();
    // Hands what is left of a batch whose items are freed to releaser_.
    template <typename Emptied>
    void releaseStorage(Emptied emptied) {
        releaser_.submit([left = std::make_shared<Emptied>(std::move(emptied))](std::stop_token) mutable { left.reset(); });
    }
    size_t incomingCount_ = 0; // items on their way in not checked yet
    bool incomingScheduled_ = false;
    size_t pendingFrom_ = 0; // no job before this place is pending
    bool isActive_ = false;
    bool startsHeld_ = false;
    bool runOpen_ = false; // a run started and has not ended yet (it may be paused)
    std::optional<std::string> currentJobID_;
    std::set<std::string> cancelling_; // running jobs a cancel of the current work stopped
    SensorSnapshot sensors_;
    QuietStatus quietStatus_;
    std::optional<Seconds> estimatedRemaining_;
    std::optional<std::string> lastError_;
    std::optional<std::string> reportFailure_; // until a report is written again
    bool lastErrorIsSave_ = false;

    enum class Mode { between, video, photos };
    Mode mode_ = Mode::between;
    bool loopScheduled_ = false;
    std::map<std::string, Running> running_; // the running video job or photo jobs
    // The jobs' threads, kept between jobs and started by the pools' starter: the window's thread
    // never starts or joins one at a job's start or end. A thread starts only for a job no kept
    // thread is free to take, so the bound is only a guard (photo runs are sized to the CPUs).
    TaskPool jobThreads_{16, "Shrinkwell.job"};
    struct Ended {
        std::string id;
        JobOutcome outcome;
        Seconds elapsed;
    };
    std::vector<Ended> ended_; // jobs that ended, their outcomes not recorded yet
    bool endedScheduled_ = false;
    bool holdingCurrent_ = false; // recordEnded announces the current job's change once, at its end
    std::optional<TimePoint> lastProgressSave_; // the clock of the 5-second rule
    std::optional<TimePoint> sessionStartedAt_;
    SessionProgress session_;
    RunEstimate estimate_;
    // The time any finished job of each kind (workKind) ran in this run, in milliseconds.
    std::array<BusyTime, 3> runBusy_;

    std::jthread sweeper_; // removes what a kill left in the work and output folders at start-up
    bool leftoversSwept_ = false;
    std::unique_ptr<QueueSaver> saver_; // only when the queue may be changed
    std::unordered_set<std::string> unsaved_; // ids of jobs added or changed since the last save
    bool orderUnsaved_ = false; // jobs were added elsewhere than at the end or moved since the last save
    std::vector<std::string> appendedUnsaved_; // else the ids added at the end since the last save
    std::vector<std::string> removedUnsaved_;  // and the ids that left since the last save
    bool allUnsaved_ = true;    // the saver has not been handed the list yet
    std::vector<std::filesystem::path> unreportedFolders_; // their report.csv is written with the next save
    std::uint64_t appliedSave_ = 0;    // the newest save whose outcome was published

    std::jthread loader_; // reads the queue file; joinable until its list is taken over
    Load loaded_;         // the loader's outcome, taken once loadRead_ is set or the loader joined
    std::atomic<bool> loadRead_ = false; // set by the loader when loaded_ is whole
    // The loader once its list is taken: the end of a thread (its heap handed back) can wait long for
    // a CPU on a busy machine, and the window's thread need not wait for it. Joined on destruction.
    std::jthread endingLoader_;
    std::vector<std::function<void()>> whenLoaded_;
    CountedTotals counted_;

    MainQueueAnchor<QueueManager> anchor_;
};

} // namespace shrinkwell
