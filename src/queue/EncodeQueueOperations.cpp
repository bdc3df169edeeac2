// The list operations of the queue: what the job screens and the application model change.
#include "queue/EncodeQueue.h"

#include "runtime/FreedMemory.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_set>

namespace shrinkwell {

namespace {

// Walks the whole list and hands back copies in list order, so what a caller does to the result
// does not reach the queue.
std::vector<EncodeJob> withStatus(const OrderedJobs& jobs, std::initializer_list<JobStatus> statuses) {
    std::vector<EncodeJob> out;
    for (const auto& job : jobs)
        if (std::find(statuses.begin(), statuses.end(), job.run.status) != statuses.end()) out.push_back(job);
    return out;
}

// Newest finish first; jobs without a finish date last; ties keep list order.
std::vector<EncodeJob> newestFirst(std::vector<EncodeJob> jobs) {
    std::stable_sort(jobs.begin(), jobs.end(), [](const EncodeJob& a, const EncodeJob& b) {
        // A job with a date comes before one without. Two jobs without a date compare as equal
        // both ways, which the sort needs for a consistent order and which leaves them in list
        // order.
        if (!a.run.finishedAt || !b.run.finishedAt) return a.run.finishedAt.has_value() && !b.run.finishedAt.has_value();
        return *a.run.finishedAt > *b.run.finishedAt;
    });
    return jobs;
}

// The places of the jobs `first` holds for, then the others', each in list order.
template <typename Predicate>
std::vector<size_t> partitioned(const OrderedJobs& jobs, Predicate first) {
    std::vector<size_t> order(jobs.size());
    for (size_t place = 0; place < order.size(); ++place) order[place] = place;
    // Only place numbers are moved, not jobs. With four jobs of which the second and the fourth
    // match, 0 1 2 3 becomes 1 3 0 2: at each new place, the old place of the job that goes there.
    std::stable_partition(order.begin(), order.end(), [&](size_t place) { return first(jobs[place]); });
    return order;
}

} // namespace

// Wraps a ready list as a request. The request's functions share one vector, because the items may
// be taken over several turns, long after this call has returned.
int QueueManager::enqueue(std::vector<EncodeJob> jobs) {
    auto given = std::make_shared<std::vector<EncodeJob>>(std::move(jobs));
    return enqueue(JobRequest{.size = given->size(),
                              .source = [given](size_t i) -> const MediaSource& { return (*given)[i].source; },
                              .make = [given](size_t i) -> std::optional<EncodeJob> { return std::move((*given)[i]); },
                              .done = {},
                              .releaseItems = [given](size_t count) { return releaseFromEnd(*given, count); }});
}

int QueueManager::enqueue(JobRequest request) {
    // A refused or empty request is still answered, with 0, so a caller waiting for done is not
    // left hanging.
    if (changeRefused() || request.size == 0) {
        if (request.done) request.done(0);
        return 0;
    }
    // Only noted here: which items are on their way in is found by a hash of each, without a copy,
    // worked out a slice a turn.
    Incoming& batch = incoming_.emplace_back();
    // A power of two lets a mask pick the bucket: 5 items get 8 buckets, and hash & 7 gives the
    // bucket number.
    batch.bucketCount = std::bit_ceil(request.size);
    // The zeros from calloc matter: buckets store item number plus one, so 0 means that the bucket
    // is empty.
    batch.buckets.reset(static_cast<size_t*>(std::calloc(batch.bucketCount, sizeof(size_t))));
    if (!batch.buckets) throw std::bad_alloc();
    // These two arrays start out unfilled. Only entries below `hashed` hold values, and the chains
    // in the buckets lead to no others.
    batch.earlier = std::make_unique_for_overwrite<size_t[]>(request.size);
    batch.hashes = std::make_unique_for_overwrite<size_t[]>(request.size);
    mapAhead(batch.buckets.get(), batch.bucketCount * sizeof(size_t));
    mapAhead(batch.earlier.get(), request.size * sizeof(size_t));
    mapAhead(batch.hashes.get(), request.size * sizeof(size_t));
    batch.request = std::move(request);
    // Counts the items not yet checked across the waiting batches; moveIncoming takes one off for
    // each item it passes.
    incomingCount_ += batch.request.size;
    // Room for every job on its way in, made once: the list holds a pointer a job.
    if (const size_t needed = jobs_.size() + incomingCount_; needed > jobs_.capacity())
        jobs_.reserve(std::max(needed, 2 * jobs_.capacity()));
    // The batch may be finished and gone from incoming_ when takeIncoming returns, so the counter
    // is held through a pointer of its own. The result covers only what this first slice took: it
    // can be 0 while earlier batches are still ahead, and done gets the full number.
    const std::shared_ptr<int> taken = batch.taken;
    takeIncoming(Take::call);
    return *taken;
}

// Goes on from where the last call stopped, and returns how many items it hashed so that
// hashIncoming can take them off its limit.
size_t QueueManager::Incoming::hash(size_t limit) const {
    const size_t mask = bucketCount - 1;
    const size_t count = std::min(limit, request.size - hashed);
    for (const size_t end = hashed + count; hashed < end; ++hashed) {
        hashes[hashed] = std::hash<MediaSource>{}(request.source(hashed));
        // Puts the item at the head of its bucket's chain. If items 0 and 2 share a bucket, it
        // holds 1 and then 3, with earlier[2] = 1 and earlier[0] = 0, so a lookup goes 3, 1, 0 and
        // ends.
        earlier[hashed] = std::exchange(buckets[hashes[hashed] & mask], hashed + 1);
    }
    return count;
}

// The limit is shared across the batches from the oldest on: with a limit of 100 and 30 items left
// in the first, 70 remain for the next.
void QueueManager::hashIncoming(size_t limit) const {
    for (const Incoming& batch : incoming_) {
        if (limit == 0) return;
        limit -= batch.hash(limit);
    }
}

bool QueueManager::isArriving(const MediaSource& source) const {
    // Asked before the turns have hashed every item: the rest at once, so the answer is whole.
    hashIncoming(SIZE_MAX);
    const size_t hash = std::hash<MediaSource>{}(source);
    // Numbers in a chain are item plus one and only fall along it. With next at 2, item 2 is
    // stored as 3 and is looked at, while item 1 is stored as 2 and ends the walk. The stored hash
    // is compared first, so sources are compared only when the hashes agree.
    for (const Incoming& batch : incoming_) {
        // From the last item back, until the items already checked.
        for (size_t at = batch.buckets[hash & (batch.bucketCount - 1)]; at > batch.next; at = batch.earlier[at - 1])
            if (batch.hashes[at - 1] == hash && batch.request.source(at - 1) == source) return true;
    }
    return false;
}

// Checks up to `limit` items from the oldest batch on, and adds the accepted ones to the list, to
// the lookups and to `change`. The limit and the result count items checked, not jobs added, so a
// run of skipped items still ends the slice.
size_t QueueManager::moveIncoming(size_t limit, JobListChange& change, std::vector<Answered>& answered) {
    size_t checked = 0;
    while (!incoming_.empty() && checked < limit) {
        Incoming& batch = incoming_.front();
        JobRequest& request = batch.request;
        // The counters are stepped in the loop header so that the `continue` lines below count
        // their item as checked too.
        for (; batch.next < request.size && checked < limit; ++batch.next, ++checked, --incomingCount_) {
            // An item with a job waiting or running gets no second one; finished or cancelled jobs
            // do not stand in the way.
            if (index_.isBusy(request.source(batch.next).itemKey())) continue;
            std::optional<EncodeJob> job = request.make(batch.next);
            if (!job) continue;
            // The session and the change list read the job here because the next step moves it
            // into the list.
            session_.added(*job, isActive_);
            change.inserted.push_back(job->id);
            jobs_.push_back(std::move(*job));
            // Indexed at once, so that an item named again further on finds its job waiting.
            index_.appended(jobs_, jobs_.size() - 1);
            counted_.changed(jobs_, index_, jobs_.back());
            ++*batch.taken;
        }
        // The limit ended the slice inside this batch, so it stays at the front and the next turn
        // goes on from batch.next.
        if (batch.next < request.size) break;
        // The answer is only collected here. takeIncoming gives it once the list change has been
        // announced, and by then the batch itself is gone.
        answered.push_back({std::move(request.done), *batch.taken});
        release(std::move(batch));
        incoming_.pop_front();
    }
    return checked;
}

void QueueManager::mapAhead(const void* begin, size_t bytes) {
    // A few pages' faults cost less than waking the worker.
    if (bytes < mapAheadFrom) return;
    // The block may be freed before the worker reaches it; mapping what is gone does no harm.
    roomMapper_.submit([begin, bytes](std::stop_token stop) { shrinkwell::mapAhead(begin, bytes, stop); });
}

// Keeps a finished batch aside so that its memory is given back in later turns, not in the one
// that took its last item.
void QueueManager::release(Incoming batch) {
    releasedBatches_.push_back(std::move(batch));
    scheduleRelease();
}

void QueueManager::scheduleRelease() {
    // At most one release turn is waiting, however many batches are parked.
    if (std::exchange(releaseScheduled_, true)) return;
    anchor_.later([](QueueManager& queue) {
        // Cleared before the turn runs, since releaseTurn schedules the next one itself and would
        // otherwise be turned away by the flag.
        queue.releaseScheduled_ = false;
        queue.releaseTurn();
    });
}

// Works on the front batch only, one slice a turn. A true result from releaseItems means that
// items are left, so the batch stays in front for the next turn.
void QueueManager::releaseTurn() {
    if (!releasedBatches_.empty()) {
        // The caller's functions hold the items; without a way to free them a slice at a time they go as one.
        JobRequest& request = releasedBatches_.front().request;
        if (!request.releaseItems) releasedBatches_.pop_front();
        else if (!request.releaseItems(releaseSlice)) {
            releaseStorage(std::move(releasedBatches_.front()));
            releasedBatches_.pop_front();
        }
    }
    if (!releasedBatches_.empty()) scheduleRelease();
}

void QueueManager::takeIncoming(Take take) {
    if (incoming_.empty()) return;
    // Taking everything leaves no batch to look up afterwards, so hashing would be wasted there.
    if (take != Take::all) hashIncoming(hashSlice);
    JobListChange change;
    std::vector<Answered> answered;
    // At least one item a turn: a slice of 0 would check nothing and schedule turns without end.
    const size_t wanted = take == Take::all ? incomingCount_ : std::max<size_t>(options_.enqueueSlice.value_or(defaultEnqueueSlice), 1);
    moveIncoming(wanted, change, answered);
    changed(change);
    // A run that found no pending job waited for these.
    if (isActive_) scheduleLoop();
    // The answers come after the change is announced, so a caller told of its jobs finds them in
    // the list. They sit in a local vector, which a done that enqueues more does not touch.
    for (Answered& request : answered)
        if (request.done) request.done(request.taken);
    if (incoming_.empty() || incomingScheduled_) return;
    incomingScheduled_ = true;
    anchor_.later([](QueueManager& queue) {
        queue.incomingScheduled_ = false;
        queue.takeIncoming(Take::turn);
    });
}

// Takes the jobs at these places out of the list and brings the lookups, the session and the
// processor up to date. Places are handed over ascending: remove sorts them and clear gets them in
// that order.
void QueueManager::removeAt(const std::vector<std::size_t>& places) {
    if (places.empty()) return;
    JobListChange change;
    for (std::size_t place : places) change.removed.push_back(jobs_[place].id);
    // Sent while the jobs are still in the list, so that a listener can read them at the places
    // given.
    jobsLeaving.emit(change.removed, places);
    std::vector<std::unique_ptr<EncodeJob>> gone = jobs_.take(places);
    // The lookups follow the jobs that left instead of counting the whole list again.
    index_.left(jobs_, gone);
    // The places behind the removed jobs have shifted, so the old starting point no longer fits
    // and goes back to the front.
    pendingFrom_ = 0;
    counted_.left(jobs_, index_, gone);
    std::vector<std::unique_ptr<EncodeJob>> unfinished; // handed on in the blocks the list held them in
    for (auto& job : gone) {
        // Has to come before the pointer is moved on in the next step.
        session_.removed(*job);
        if (job->run.status == JobStatus::failed || job->run.wasInterrupted) unfinished.push_back(std::move(job));
    }
    changed(change);
    if (!unfinished.empty()) processor_.left(std::move(unfinished));
}

void QueueManager::remove(const std::set<std::string>& ids) {
    if (changeRefused()) return;
    std::vector<std::size_t> places;
    for (const auto& id : ids)
        if (const auto place = index_.position(id); place && jobs_[*place].run.status != JobStatus::running)
            places.push_back(*place);
    // The set is ordered by id, which says nothing about places in the list.
    std::sort(places.begin(), places.end());
    removeAt(places);
}

void QueueManager::cancelCurrent() {
    if (changeRefused()) return;
    if (running_.empty()) return;
    // Read before the loop marks the jobs, so that a repeated call does not announce the state
    // again.
    const bool wasCancelling = isCancellingCurrent();
    for (auto& [id, running] : running_) {
        // This only asks the work to stop; the job's status is not changed here.
        running.stop.request_stop();
        cancelling_.insert(id);
    }
    if (!wasCancelling) stateChanged.emit();
}

// Running jobs are asked to stop, and pending ones are marked cancelled at once. In video mode
// this goes through cancelCurrent, in photos mode just the named jobs are stopped.
void QueueManager::cancel(const std::set<std::string>& ids) {
    if (changeRefused()) return;
    if (mode_ == Mode::video && currentJobID_ && ids.count(*currentJobID_)) cancelCurrent();
    if (mode_ == Mode::photos)
        for (auto& [id, running] : running_)
            if (ids.count(id)) running.stop.request_stop();
    const TimePoint now = options_.now();
    JobListChange change;
    for (const auto& id : ids) {
        EncodeJob* job = find(id);
        if (!job || job->run.status != JobStatus::pending) continue;
        job->run.status = JobStatus::cancelled;
        job->run.finishedAt = now;
        jobChanged(*job, JobStatus::pending);
        change.updated.push_back(id);
    }
    changed(change);
}

void QueueManager::retry(const std::set<std::string>& ids) {
    if (changeRefused()) return;
    JobListChange change;
    // Walks the list and not the ids, so of two named jobs of one item the one earlier in the list
    // is retried.
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
        EncodeJob& job = *it;
        if (!ids.count(job.id)) continue;
        // Another job of the same item is waiting or running (or was just retried): running both
        // at once would let them delete each other's files, so this one stays as it is.
        const JobStatus before = job.run.status;
        // The busy check comes first because retry changes the job; one that is turned down must
        // stay untouched.
        if (index_.isBusy(job.source.itemKey()) || !job.retry()) continue;
        if (currentFolders) job.options.setFolders(currentFolders());
        // The retried job may stand before the place where the search for pending jobs starts, and
        // would then be passed over.
        pendingFrom_ = std::min(pendingFrom_, it.place());
        jobChanged(job, before);
        change.updated.push_back(job.id);
    }
    changed(change);
}

// Adds new jobs made from completed ones, which stay in the list. They are gathered first and
// enqueued after the loop, because enqueueing adds to the list being walked.
int QueueManager::compressAgain(const std::set<std::string>& ids) {
    if (changeRefused()) return 0;
    std::vector<EncodeJob> fresh;
    for (const auto& old : jobs_) {
        if (!ids.count(old.id) || old.run.status != JobStatus::completed) continue;
        // Several completed jobs of one source give one new job, made from the first in the list
        // that allows it.
        if (std::any_of(fresh.begin(), fresh.end(), [&](const EncodeJob& f) { return f.source == old.source; })) continue;
        auto job = old.compressedAgain(options_.now());
        if (!job) continue;
        if (currentFolders) job->options.setFolders(currentFolders());
        fresh.push_back(std::move(*job));
    }
    return enqueue(std::move(fresh));
}

// Offsets count only pending, running and cancelled jobs, the same ones that queued() returns. The
// other jobs end up behind them.
void QueueManager::moveQueued(const std::set<size_t>& fromOffsets, size_t toOffset) {
    if (changeRefused()) return;
    std::vector<size_t> queuedJobs, others;
    for (size_t place = 0; place < jobs_.size(); ++place) {
        const JobStatus status = jobs_[place].run.status;
        (status == JobStatus::pending || status == JobStatus::running || status == JobStatus::cancelled ? queuedJobs : others)
            .push_back(place);
    }
    std::vector<size_t> moved, kept;
    kept.reserve(jobs_.size());
    size_t insertAt = 0;
    for (size_t i = 0; i < queuedJobs.size(); ++i) {
        if (fromOffsets.count(i)) {
            moved.push_back(queuedJobs[i]);
        } else {
            // toOffset counts the queue before anything is taken out, so only jobs that stay move
            // the insertion point. For A B C D with offset 0 moved to 3, B and C are counted,
            // insertAt is 2 and the result is B C A D.
            if (i < toOffset) ++insertAt;
            kept.push_back(queuedJobs[i]);
        }
    }
    kept.insert(kept.begin() + ptrdiff_t(insertAt), moved.begin(), moved.end());
    kept.insert(kept.end(), others.begin(), others.end());
    jobs_.arrange(kept);
    reordered();
}

void QueueManager::move(const std::set<std::string>& ids, const std::optional<std::string>& beforeID) {
    awaitLoad();
    std::set<size_t> from;
    std::optional<size_t> to;
    size_t offset = 0;
    for (const auto& job : jobs_) {
        const JobStatus status = job.run.status;
        if (status != JobStatus::pending && status != JobStatus::running && status != JobStatus::cancelled) continue;
        if (ids.count(job.id)) from.insert(offset);
        if (beforeID && job.id == *beforeID) to = offset;
        ++offset;
    }
    // A beforeID that is not among the queued jobs leaves the order alone instead of moving the
    // jobs to the end.
    if (from.empty() || (beforeID && !to)) return;
    // Without a beforeID, offset is the number of queued jobs, which puts the moved ones last.
    moveQueued(from, to.value_or(offset));
}

void QueueManager::moveToTop(const std::set<std::string>& ids) {
    if (changeRefused()) return;
    jobs_.arrange(partitioned(jobs_, [&](const EncodeJob& j) { return ids.count(j.id) > 0; }));
    reordered();
}

void QueueManager::moveToBottom(const std::set<std::string>& ids) {
    if (changeRefused()) return;
    // The test is turned round: the jobs not named come first, which leaves the named ones at the
    // end in their own order.
    jobs_.arrange(partitioned(jobs_, [&](const EncodeJob& j) { return ids.count(j.id) == 0; }));
    reordered();
}

// The index still holds the old places: the jobs that left their place among the others moved,
// and only their items can have another latest job.
void QueueManager::reordered() {
    JobListChange change;
    // Needs the index as it was before the reorder, so it comes ahead of reindex.
    change.moved = JobIndex::movedIDs(index_, jobs_);
    std::unordered_set<MediaSource> touched;
    for (const auto& id : change.moved) touched.insert(jobs_[*index_.position(id)].source);
    reindex(touched);
    changed(change);
}

void QueueManager::clear(JobStatus status) {
    if (changeRefused()) return;
    removeAt(index_.placesWith(status));
}

void QueueManager::clearCompleted() { clear(JobStatus::completed); }
void QueueManager::clearFailed() { clear(JobStatus::failed); }
void QueueManager::clearKeptAsIs() { clear(JobStatus::skipped); }

void QueueManager::markOriginalsDeleted(const std::set<std::string>& ids, TimePoint at) {
    if (changeRefused()) return;
    JobListChange change;
    for (const auto& id : ids) {
        EncodeJob* job = find(id);
        if (!job) continue;
        job->markOriginalDeleted(at);
        // The status is not what changes here, so the present one is also given as the one before.
        jobChanged(*job, job->run.status);
        change.updated.push_back(id);
    }
    changed(change);
}

void QueueManager::setFieldsCopied(const std::string& id, bool copied, const std::vector<std::string>& warnings) {
    if (changeRefused()) return;
    EncodeJob* job = find(id);
    if (!job) return;
    job->setFieldsCopied(copied, warnings);
    jobChanged(*job, job->run.status);
    changed({.updated = {id}});
}

std::vector<EncodeJob> QueueManager::queued() const {
    return withStatus(jobs_, {JobStatus::pending, JobStatus::running, JobStatus::cancelled});
}
std::vector<EncodeJob> QueueManager::pending() const { return withStatus(jobs_, {JobStatus::pending}); }
std::vector<EncodeJob> QueueManager::completed() const { return newestFirst(withStatus(jobs_, {JobStatus::completed})); }
std::vector<EncodeJob> QueueManager::failed() const { return newestFirst(withStatus(jobs_, {JobStatus::failed})); }
std::vector<EncodeJob> QueueManager::keptAsIs() const { return newestFirst(withStatus(jobs_, {JobStatus::skipped})); }

std::optional<EncodeJob> QueueManager::currentJob() const {
    if (!currentJobID_) return std::nullopt;
    // An id can be set while its job is not in the list; the result is then empty, as it is
    // without a current job.
    if (auto at = index_.position(*currentJobID_)) return jobs_[*at];
    return std::nullopt;
}

} // namespace shrinkwell
