#include "queue/EncodeQueue.h"

#include "queue/Journal.h"
#include "queue/PlacedRun.h"
#include "queue/QueueReport.h"
#include "runtime/Error.h"
#include "runtime/FreedMemory.h"
#include "runtime/Utf8.h"
#include "runtime/WorkFolder.h"

#include <algorithm>
#include <iostream>
#include <utility>
#include <pthread.h>

namespace shrinkwell {
namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

constexpr auto progressSaveInterval = seconds(5);

// A photo job from a file runs the full video road, so it must run alone like any video job.
bool isPhotoJob(const EncodeJob& job) {
    return job.source.isPhotos() && (job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto);
}


std::string lockProblem(const fs::path& queueFile, QueueLock::Failure failure) {
    if (failure == QueueLock::Failure::heldElsewhere)
        return "Another Pressbloom is running with this storage folder, so the queue is shown read-only here and "
               "cannot be changed. Make the change in the other Pressbloom, or quit it and open this one again.";
    return "The queue's lock file beside " + quotedName(queueFile) +
           " could not be opened, so the queue is shown read-only and cannot be changed. Check that the storage "
           "folder can be written and open Pressbloom again.";
}

} // namespace

fs::path QueueManager::defaultWorkRoot() { return WorkFolder::location(); }

QueueManager::QueueManager(QueueStore store, JobProcessing& processor, ThermalGovernor* governor,
                           MainQueue& mainQueue, Options options)
    : store_(std::move(store)), processor_(processor), governor_(governor), options_(std::move(options)),
      anchor_(mainQueue, *this) {
    if (!options_.now) options_.now = [] { return Clock::now(); };
    journalLocks_ = options_.journalLocks ? options_.journalLocks : std::make_shared<JournalLocks>();
    if (options_.workRoots.empty()) options_.workRoots.push_back(defaultWorkRoot());
    QueueLock::Failure lockFailure{};
    lock_ = QueueLock::take(QueueLock::fileFor(store_.path), &lockFailure);
    if (!lock_) readOnlyReason_ = lockProblem(store_.path, lockFailure);
    if (!options_.loadOnWorker) {
        takeLoad(readFile(bool(lock_), readOnlyReason_, anchor_.weak()), false);
        return;
    }
    loader_ = std::jthread([this, owner = bool(lock_), reason = readOnlyReason_, weak = anchor_.weak()] {
        pthread_setname_np(pthread_self(), "Shrinkwell.load");
        loaded_ = readFile(owner, reason, weak);
        loadRead_ = true;
        weak.later([](QueueManager& queue) { queue.awaitLoad(); });
    });
}

// Any thread: reads nothing of the queue but its store and options, which never change.
QueueManager::Load QueueManager::readFile(bool owner, std::optional<std::string> readOnlyReason,
                                          const MainQueueAnchor<QueueManager>::Weak& weak) const {
    Load load;
    // Only the owner may move an unreadable file aside; another process just shows an empty list.
    auto [jobs, problem, mustNotSave, stored] = store_.load(owner ? QueueStore::Unreadable::moveAside : QueueStore::Unreadable::leave);
    load.problem = std::move(problem);
    load.mustNotSave = mustNotSave;
    if (readOnlyReason || mustNotSave) {
        load.jobs = std::move(jobs);
        load.index.rebuild(load.jobs);
        load.counted.rebuild(load.jobs, load.index);
        return load;
    }
    const StartUpSweep sweep = startUpSweep();
    for (const auto& job : jobs) sweep.removeUnfinishedOutput(job);
    load.recovered = QueueStore::recover(jobs, &stored);
    load.listed = sweep.listed(jobs);
    load.jobs = std::move(jobs);
    load.jobs.reserve(2 * load.jobs.size()); // room for as many again, made here and not on the main thread
    load.index.rebuild(load.jobs);
    load.counted.rebuild(load.jobs, load.index);
    load.saver = std::make_unique<QueueSaver>(
        [store = store_](const std::vector<QueueStore::JobText>& texts, const UniqueFd& from) { return store.save(texts, from); },
        [weak](const QueueSaver::Result& result) {
            weak.later([result](QueueManager& queue) { queue.applySaveResult(result); });
        });
    // The saver starts from the list, so the first change after launch hands it only that change,
    // however long the list; it copies the texts of the jobs from the file, and keeps only those of
    // jobs a kill left running, which wait again and which the main thread has written once it took
    // the list over.
    load.saver->adopt(load.jobs, std::move(stored));
    // A crash during an atomic write leaves a hidden temporary beside the target: the storage
    // folder's few files are cleaned here, the folders jobs write into after the window is up.
    TemporaryFiles::removeLeftovers(store_.path.parent_path(), {.minimumAge = sweep.leftoverAge});
    if (options_.loadOnWorker) {
        load.ids.reserve(load.jobs.size());
        for (const auto& job : load.jobs) load.ids.push_back(job.id);
    }
    returnFreedMemory(); // what the parse freed on this thread: the load is a burst
    return load;
}

void QueueManager::takeLoad(Load load, bool announce) {
    if (load.problem) setLastError(std::move(load.problem), FileStep::load);
    if (load.mustNotSave)
        readOnlyReason_ = "The queue cannot be changed: its file " + quotedName(store_.path) +
                          " could not be read or kept aside, and a save would replace it. Move the file away and "
                          "open Pressbloom again.";
    jobs_ = std::move(load.jobs);
    index_ = std::move(load.index);
    counted_ = std::move(load.counted);
    saver_ = std::move(load.saver);
    JobListChange change;
    if (announce && !jobs_.empty()) {
        change.inserted = std::move(load.ids);
        if (change.inserted.size() != jobs_.size()) { // read-only: no ids were made on the worker
            change.inserted.clear();
            change.inserted.reserve(jobs_.size());
            for (const auto& job : jobs_) change.inserted.push_back(job.id);
        }
        jobsChanged.emit(change);
    }
    if (saver_) {
        allUnsaved_ = false;
        if (load.recovered) saver_->submit({}); // the saver holds the recovered list already
        // The announced ids go with the sweep: thousands of strings are freed off the main thread.
        removeLeftoverTemporaries(std::move(load.listed), std::move(change.inserted));
    }
    for (auto& then : std::exchange(whenLoaded_, {})) then();
}

void QueueManager::awaitLoad() {
    if (!loader_.joinable()) return;
    if (loadRead_) endingLoader_ = std::move(loader_);
    else loader_.join();
    takeLoad(std::move(loaded_), true);
}

void QueueManager::whenLoaded(std::function<void()> then) {
    if (isLoading()) whenLoaded_.push_back(std::move(then));
    else then();
}

QueueManager::~QueueManager() {
    anchor_.release();
    // A list still on its way is dropped unseen: nothing changed it (every change waits for it), so
    // the file stays as it is.
    if (loader_.joinable()) loader_.join();
    sweeper_.request_stop();
    for (auto& [id, running] : running_) running.stop.request_stop();
    jobThreads_.shutdown();
    running_.clear();
    // Outcomes that came in this last turn still reach the file.
    for (const auto& ended : std::exchange(ended_, {}))
        if (finish(ended.id, ended.outcome, ended.elapsed)) noteUnsaved({.updated = {ended.id}});
    if (!incoming_.empty()) {
        // Taken in unannounced: nobody listens any more, but the file keeps them.
        JobListChange change;
        std::vector<Answered> unheard; // their callers are going away too
        moveIncoming(incomingCount_, change, unheard);
        noteUnsaved(change);
    }
    if (saver_ && (!unsaved_.empty() || orderUnsaved_ || !removedUnsaved_.empty() || !unreportedFolders_.empty())) save();
    saver_.reset(); // writes the last change
    if (runOpen_ && governor_) governor_->stop();
}

namespace {

// A job whose copy, or another file its run placed beside it (a Live Photo's still), is gone or
// replaced by the time it ends failed, though its run (since `runStarted`) recorded the copy as
// validated in `journal`: a line naming that copy withdraws the record, so the item is not taken for
// done (Journal::completedAssetIdentifiers), and the run's placed files in `compressed` go with it, so
// that none stays for good and the next run writes under the same names.
JobOutcome failedWhenCopyGone(const EncodeJob& job, const std::string& journal, const std::string& compressed,
                              double runStarted, JobOutcome outcome) {
    const auto* done = std::get_if<JobOutcome::Completed>(&outcome.value);
    if (!done || !done->result.outputKept) return outcome;
    const PlacedRun run(journal, job.source.journalKey(), runStarted, compressed);
    if (!run.firstLost(done->result.outputPath)) return outcome;
    const std::string message = missingOutputMessageFor(done->result, job.options.albumName);
    if (!journal.empty()) {
        Journal(journal)
            .append({.timestamp = std::chrono::duration<double>(Clock::now().time_since_epoch()).count(),
                     .status = Journal::error,
                     .assetIdentifier = job.source.journalKey(),
                     .filename = job.snapshot.filename,
                     .message = message,
                     .compressedPath = done->result.outputPath,
                     .kind = rawValue(job.kind.value_or(MediaKind::video))});
        run.remove();
    }
    return JobOutcome::failed(message, done->result.warnings);
}

} // namespace

StartUpSweep QueueManager::startUpSweep() const {
    return {.workRoots = options_.workRoots,
            .outputFolders = options_.outputFolders,
            .settingsFolders = options_.settingsFolders,
            .leftoverAge = options_.leftoverAge.value_or(TemporaryFiles::leftoverAge),
            .journalLocks = journalLocks_};
}

// A crash or a quit mid-job leaves work folders, scratch folders and partial copies: those go on a
// worker once the window is up, since the output folders may hold thousands of copies. Only unlocked
// temporaries count (TemporaryFiles), so this is safe while jobs run here or in another process
// sharing the folders.
void QueueManager::removeLeftoverTemporaries(StartUpSweep::Listed listed, std::vector<std::string> retired) {
    const StartUpSweep sweep = startUpSweep();
    using Carried = std::pair<StartUpSweep::Listed, std::vector<std::string>>;
    auto carried = std::make_shared<Carried>(std::move(listed), std::move(retired));
    anchor_.later([workFolders = sweep.workFoldersNow(), carried](QueueManager& queue) {
        const StartUpSweep sweep = queue.startUpSweep();
        queue.sweeper_ = std::jthread([sweep, workFolders, carried, weak = queue.anchor_.weak()](std::stop_token stop) {
            pthread_setname_np(pthread_self(), "Shrinkwell.sweep");
            const StartUpSweep::Listed listed = std::move(carried->first);
            carried->second = {};
            sweep.run(workFolders, listed, stop);
            weak.later([](QueueManager& queue) { queue.leftoversSwept_ = true; });
            sweep.runAgainOnceAged(listed, stop);
        });
    });
}

// ----- Run loop

void QueueManager::start() {
    if (changeRefused() || isActive_) return;
    if (pendingCount() == 0) return;
    isActive_ = true;
    stateChanged.emit();
    if (runOpen_) {
        // Resumed while the paused run's last jobs still run: the same run goes on.
        session_.joinPending(index_.sourceBytesByKind(JobStatus::pending));
        return scheduleLoop();
    }
    runOpen_ = true;
    if (willStart) willStart();
    session_.begin(index_.sourceBytesByKind(JobStatus::pending));
    if (currentJobID_)
        if (const EncodeJob* current = find(*currentJobID_)) session_.join(*current);
    sessionStartedAt_ = options_.now();
    estimate_ = RunEstimate{};
    runBusy_.fill(BusyTime{});
    estimatedRemaining_.reset();
    telemetryChanged.emit();
    if (governor_) {
        governor_->start([weak = anchor_.weak()](const SensorSnapshot& snapshot, const QuietStatus& status) {
            weak.later([snapshot, status](QueueManager& queue) { queue.receiveTelemetry(snapshot, status); });
        });
    }
    scheduleLoop();
}

void QueueManager::pause() {
    if (!isActive_) return;
    isActive_ = false;
    stateChanged.emit();
    if (running_.empty() && !endedScheduled_) stopRun();
}

void QueueManager::holdStarts(bool held) {
    if (std::exchange(startsHeld_, held) == held || held) return;
    if (isActive_) scheduleLoop();
}

void QueueManager::scheduleLoop() {
    if (loopScheduled_) return;
    loopScheduled_ = true;
    anchor_.later([](QueueManager& queue) {
        queue.loopScheduled_ = false;
        queue.advance();
    });
}

// One step of the run loop: called when the run starts and whenever a job's outcome was recorded.
void QueueManager::advance() {
    if (mode_ == Mode::video || endedScheduled_) return; // the outcome continues the loop
    if (mode_ == Mode::photos) {
        launchPhotos();
        if (!running_.empty()) return;
        mode_ = Mode::between;
        setCurrent(std::nullopt);
    }
    if (!isActive_) {
        // Paused: the run ends once its last job has.
        if (runOpen_ && running_.empty()) stopRun();
        return;
    }
    if (startsHeld_) return; // the release continues the run
    auto next = jobs_.begin() + ptrdiff_t(firstPending());
    if (next == jobs_.end()) {
        // Jobs still on their way into the list continue the run when they arrive.
        if (!incoming_.empty()) return;
        return stopRun();
    }
    if (isPhotoJob(*next)) {
        mode_ = Mode::photos;
        launchPhotos();
        if (!running_.empty()) return;
        mode_ = Mode::between; // nothing could start: end the run rather than spin
        return stopRun();
    }
    mode_ = Mode::video;
    next->start(options_.now());
    jobChanged(*next, JobStatus::pending);
    setCurrent(next->id);
    changed({.updated = {next->id}});
    launch(size_t(next - jobs_.begin()));
}

void QueueManager::stopRun() {
    const bool wasActive = std::exchange(isActive_, false); // a pause announced it already
    mode_ = Mode::between;
    runOpen_ = false;
    if (governor_) governor_->stop();
    estimatedRemaining_.reset();
    sessionStartedAt_.reset();
    if (wasActive) stateChanged.emit();
    telemetryChanged.emit();
    if (didStop) didStop();
}

void QueueManager::launchPhotos() {
    JobListChange change;
    while (auto id = launchPhoto()) change.updated.push_back(std::move(*id));
    changed(change);
}

std::optional<std::string> QueueManager::launchPhoto() {
    if (!isActive_ || startsHeld_ || running_.size() >= size_t(std::max(photoConcurrency, 1))) return std::nullopt;
    // Two jobs of one item must never run at once: they would delete each other's files.
    auto next = std::find_if(jobs_.begin() + ptrdiff_t(firstPending()), jobs_.end(), [this](const EncodeJob& j) {
        return j.run.status == JobStatus::pending && isPhotoJob(j) && !sourceIsRunning(j);
    });
    if (next == jobs_.end()) return std::nullopt;
    next->start(options_.now());
    jobChanged(*next, JobStatus::pending);
    if (!currentJobID_) setCurrent(next->id);
    launch(size_t(next - jobs_.begin()));
    return next->id;
}

size_t QueueManager::firstPending() {
    while (pendingFrom_ < jobs_.size() && jobs_[pendingFrom_].run.status != JobStatus::pending) ++pendingFrom_;
    return pendingFrom_;
}

bool QueueManager::sourceIsRunning(const EncodeJob& job) const {
    return std::any_of(running_.begin(), running_.end(), [&](const auto& running) {
        auto at = index_.position(running.first);
        return at && jobs_[*at].source == job.source;
    });
}

void QueueManager::launch(size_t index) {
    const EncodeJob job = jobs_[index];
    const auto weak = anchor_.weak();
    const std::string id = job.id;
    JobProcessing::UpdateFn update = [weak, id](const JobUpdate& u) {
        weak.later([id, u](QueueManager& queue) { queue.apply(u, id); });
    };
    Running& running = running_[id];
    running.startedAt = options_.now();
    // Jobs write only into the folders the settings name now, whatever their stored record says.
    const auto folders = currentFolders ? std::optional(currentFolders()) : std::nullopt;
    std::string journal = folders ? folders->journal : job.options.journalPath;
    std::string compressed = folders ? folders->compressed : job.options.compressedDirectory;
    jobThreads_.submit([&processor = processor_, locks = journalLocks_, journal = std::move(journal),
                        compressed = std::move(compressed), job, update, weak,
                        stop = running.stop.get_token()](std::stop_token) {
        const double runStarted = Seconds(Clock::now().time_since_epoch()).count();
        JobOutcome outcome{JobOutcome::Cancelled{}};
        try {
            // Held before the job may move anything by its journal, so that no start of another run
            // takes what it moves for a leftover while this run lives.
            if (auto refused = journal.empty() ? std::nullopt : locks->hold(journal)) outcome = JobOutcome::failed(*refused);
            else outcome = processor.process(job, update, stop);
        } catch (const CancelledError&) {
            outcome = JobOutcome{JobOutcome::Cancelled{}};
        } catch (const std::exception& e) {
            outcome = JobOutcome::failed(e.what());
        } catch (...) {
            outcome = JobOutcome::failed("The job stopped because of an unexpected internal error.");
        }
        outcome = failedWhenCopyGone(job, journal, compressed, runStarted, std::move(outcome));
        weak.later([id = job.id, outcome = std::move(outcome)](QueueManager& queue) { queue.jobEnded(id, outcome); });
    });
}

void QueueManager::jobEnded(const std::string& id, JobOutcome outcome) {
    auto it = running_.find(id);
    if (it == running_.end()) return;
    Seconds elapsed = options_.now() - it->second.startedAt;
    running_.erase(it);
    // The photos started meanwhile are not the ones cancelled: the cancel ends with the last of those.
    if (cancelling_.erase(id) && cancelling_.empty()) stateChanged.emit();
    ended_.push_back({id, std::move(outcome), elapsed});
    // The jobs that end before this turn is over are recorded together: one change of the list,
    // so the screens count and paint once however many ended (thousands fail at once when the
    // library goes offline).
    if (std::exchange(endedScheduled_, true)) return;
    anchor_.later([](QueueManager& queue) { queue.recordEnded(); });
}

void QueueManager::recordEnded() {
    endedScheduled_ = false;
    // The ended jobs hand the current place to the next in one change, not to none and then to the
    // next: the screens lay out and repaint for it once per turn.
    const auto current = currentJobID_;
    holdingCurrent_ = true;
    JobListChange change;
    std::vector<EncodeJob> completed;
    for (auto& ended : std::exchange(ended_, {})) {
        if (mode_ == Mode::video) {
            mode_ = Mode::between;
            setCurrent(std::nullopt);
        } else if (currentJobID_ == ended.id) {
            setCurrent(running_.empty() ? std::nullopt : std::optional<std::string>(running_.begin()->first));
        }
        EncodeJob* job = finish(ended.id, ended.outcome, ended.elapsed);
        if (!job) continue;
        change.updated.push_back(ended.id);
        if (job->run.status == JobStatus::completed && didComplete) completed.push_back(*job); // the hook may change the list
    }
    // The photos that take the ended ones' places start in the same change: a finished job costs the
    // lists and the saver one change, not one for its end and another for the next one's start.
    if (mode_ == Mode::photos)
        while (auto id = launchPhoto()) change.updated.push_back(std::move(*id));
    changed(change);
    for (const auto& job : completed) didComplete(job);
    advance();
    holdingCurrent_ = false;
    if (currentJobID_ != current) stateChanged.emit();
}

void QueueManager::apply(const JobUpdate& update, const std::string& id) {
    EncodeJob* job = find(id);
    if (!job || !job->applyProgress(update.stage, update.fraction, update.outputPath, update.partialPath,
                                    update.originalPath))
        return;
    jobChanged(*job, job->run.status);
    const JobListChange change{.progressed = {id}};
    noteUnsaved(change);
    jobsChanged.emit(change);
    // A path must be on disk at once, so a crash can clean up after it; progress alone can wait.
    bool carriesPath = update.outputPath || update.partialPath || update.originalPath;
    if (carriesPath || !lastProgressSave_ || options_.now() - *lastProgressSave_ > progressSaveInterval)
        persist(carriesPath);
}

EncodeJob* QueueManager::finish(const std::string& id, const JobOutcome& outcome, Seconds elapsed) {
    EncodeJob* job = find(id);
    if (!job) return nullptr;
    const JobStatus before = job->run.status;
    job->finish(outcome, elapsed, options_.now(), JobResultFiles::isRegularFile);
    noteRunBusy(*job);
    jobChanged(*job, before);
    const bool ownJournal = !currentFolders || job->options.journalPath == currentFolders().journal;
    if (auto entry = QueueReport::entry(*job); entry && ownJournal)
        unreportedFolders_.push_back(std::move(entry->folder)); // saved with the change
    return job;
}

void QueueManager::noteRunBusy(const EncodeJob& job) {
    const auto& run = job.run;
    const bool done = run.status == JobStatus::completed || run.status == JobStatus::failed;
    if (!done || !sessionStartedAt_ || !run.startedAt || !run.finishedAt || *run.startedAt < *sessionStartedAt_) return;
    const auto ms = [](TimePoint at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    };
    runBusy_[workKind(job)].add({ms(*run.startedAt), ms(*run.finishedAt)});
}

void QueueManager::receiveTelemetry(const SensorSnapshot& snapshot, const QuietStatus& status) {
    sensors_ = snapshot;
    quietStatus_ = status;
    if ((!isActive_ && !currentJobID_) || !sessionStartedAt_) {
        estimatedRemaining_.reset();
    } else {
        const auto pace = [](const CountedTotals::Totals& earlier) -> std::optional<double> {
            if (earlier.originalBytes < 1 || earlier.processingTime <= Seconds(0)) return std::nullopt;
            return earlier.processingTime.count() / double(earlier.originalBytes);
        };
        std::vector<RunEstimate::KindWork> kinds;
        for (std::size_t kind = 0; kind < runBusy_.size(); ++kind)
            kinds.push_back({session_.doneBytes(kind), Seconds(double(runBusy_[kind].covered()) / 1000.0),
                             session_.remainingBytes(kind),
                             pace(MediaKind(kind) == MediaKind::video ? counted_.videos() : counted_.photos())});
        estimatedRemaining_ = estimate_.update(sessionProgress(), options_.now() - *sessionStartedAt_, kinds);
    }
    telemetryChanged.emit();
}

void QueueManager::persist(bool urgent) {
    if (readOnlyReason_) return;
    lastProgressSave_ = options_.now();
    save(urgent);
}

void QueueManager::save(bool urgent) {
    QueueSaver::Change change{.urgent = urgent};
    if (std::exchange(allUnsaved_, false)) {
        change.jobs = jobs_.copies();
        orderUnsaved_ = true;
    } else {
        change.jobs.reserve(unsaved_.size());
        for (const auto& id : unsaved_)
            if (const EncodeJob* job = find(id)) change.jobs.push_back(*job);
    }
    if (std::exchange(orderUnsaved_, false)) {
        change.order.emplace();
        change.order->reserve(jobs_.size());
        for (const auto& job : jobs_) change.order->push_back(job.id);
    } else {
        change.appended = std::exchange(appendedUnsaved_, {});
        change.removed = std::exchange(removedUnsaved_, {});
    }
    appendedUnsaved_.clear();
    removedUnsaved_.clear();
    unsaved_.clear();
    change.reportFolders = std::exchange(unreportedFolders_, {});
    saver_->submit(std::move(change));
}

void QueueManager::noteUnsaved(const JobListChange& change) {
    for (const auto* ids : {&change.inserted, &change.updated, &change.progressed}) unsaved_.insert(ids->begin(), ids->end());
    if (orderUnsaved_ || (change.inserted.empty() && change.removed.empty() && change.moved.empty())) return;
    // Jobs added at the end and jobs that left are told to the saver alone (a removal keeps the order
    // of the others); any other change of order, the whole order.
    if (change.inserted.empty() && change.moved.empty()) {
        removedUnsaved_.insert(removedUnsaved_.end(), change.removed.begin(), change.removed.end());
        return;
    }
    const size_t added = change.inserted.size();
    bool atEnd = change.removed.empty() && change.moved.empty() && added <= jobs_.size();
    for (size_t i = 0; atEnd && i < added; ++i) atEnd = jobs_[jobs_.size() - added + i].id == change.inserted[i];
    if (atEnd) {
        appendedUnsaved_.insert(appendedUnsaved_.end(), change.inserted.begin(), change.inserted.end());
    } else {
        orderUnsaved_ = true;
        appendedUnsaved_.clear();
    }
}

void QueueManager::flush() {
    awaitLoad();
    takeIncoming(Take::all);
    if (saver_) applySaveResult(saver_->flush());
}

// Outcomes arrive in order, but flush may have published a newer one already.
void QueueManager::applySaveResult(const QueueSaver::Result& result) {
    if (result.number <= appliedSave_) return;
    appliedSave_ = result.number;
    if (result.wroteReports) reportFailure_ = result.reportFailure;
    if (result.needsEveryJob && saver_) { // a rare repair: the whole list, copied once
        allUnsaved_ = true;
        save();
    }
    if (auto problem = result.failure ? result.failure : reportFailure_) setLastError(std::move(problem), FileStep::save);
    else if (lastErrorIsSave_) setLastError(std::nullopt, FileStep::save);
}

bool QueueManager::changeRefused() {
    awaitLoad(); // a change applies to the file's jobs, never to an empty list in their place
    if (!readOnlyReason_) return false;
    setLastError(*readOnlyReason_, FileStep::change);
    return true;
}

// A failed save replaces any earlier problem; a good save clears only an earlier failed save.
void QueueManager::setLastError(std::optional<std::string> error, FileStep step) {
    lastErrorIsSave_ = step == FileStep::save && error.has_value();
    if (lastError_ == error) return;
    lastError_ = std::move(error);
    lastErrorChanged.emit();
}

EncodeJob* QueueManager::find(const std::string& id) {
    auto at = index_.position(id);
    return at ? &jobs_[*at] : nullptr;
}

void QueueManager::changed(const JobListChange& change) {
    if (change.empty()) return;
    noteUnsaved(change);
    persist();
    jobsChanged.emit(change);
}

void QueueManager::setCurrent(std::optional<std::string> id) {
    if (currentJobID_ == id) return;
    currentJobID_ = std::move(id);
    if (!holdingCurrent_) stateChanged.emit();
}

// ----- Summaries

} // namespace shrinkwell
