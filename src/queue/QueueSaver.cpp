/*
 * Saves the queue and its reports on one worker thread, while other threads only hand over
 * changes. submit() adds to the waiting members under mutex_; run() takes them all at once, merges
 * them into texts_, order_ and reportLines_, and writes with the lock released. submitted_ numbers
 * the changes and written_.number is the last one dealt with, saved or failed, so the two being
 * equal means nothing waits. Once a write gives back its file and places, the texts leave memory
 * and only their places in that file are kept.
 */
#include "queue/QueueSaver.h"

#include "queue/QueueStore.h"

#include <iterator>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <pthread.h>

namespace shrinkwell {

QueueSaver::QueueSaver(Write write, Done done, std::chrono::milliseconds gap)
    : write_(std::move(write)), done_(std::move(done)), gap_(gap),
      worker_([this](std::stop_token stop) { run(stop); }) {}

QueueSaver::~QueueSaver() {
    worker_.request_stop(); // the worker writes what is waiting before it ends
    worker_.join();
}

// Starts from a list already stored: a job whose text has a place in the stored file needs no new
// text, the others wait to be turned into text. submitted_ is not raised, so adopting alone causes
// no write.
void QueueSaver::adopt(JobsView jobs, QueueStore::StoredFile stored) {
    std::lock_guard lock(mutex_);
    waitingOrder_.emplace();
    waitingOrder_->reserve(jobs.size());
    std::vector<EncodeJob> unstored;
    // Texts are matched to jobs by index, so a differing count makes every place unusable and all
    // jobs are taken as unstored.
    const bool placed = stored.descriptor.valid() && stored.texts.size() == jobs.size();
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        waitingOrder_->push_back(jobs[i].id);
        // The worker waits for a change before it reads texts_, and takes this lock first.
        if (placed && stored.texts[i].length > 0) texts_.insert_or_assign(jobs[i].id, Text{{}, stored.texts[i]});
        else unstored.push_back(jobs[i]);
    }
    if (placed) file_ = std::move(stored.descriptor);
    if (!unstored.empty()) waitingJobs_.push_back(std::move(unstored));
    waitingAppended_.clear();
}

std::uint64_t QueueSaver::submit(Change change) {
    std::lock_guard lock(mutex_);
    if (!change.jobs.empty()) waitingJobs_.push_back(std::move(change.jobs));
    // A full order replaces the additions and removals still waiting from earlier changes: applied
    // after it, they could list a job twice or drop one it names. This change's own additions and
    // removals are added below and do apply to it.
    if (change.order) {
        waitingOrder_ = std::move(change.order);
        waitingAppended_.clear();
        waitingRemoved_.clear();
    }
    if (!change.appended.empty()) waitingAppended_.push_back(std::move(change.appended));
    waitingRemoved_.insert(waitingRemoved_.end(), std::make_move_iterator(change.removed.begin()),
                           std::make_move_iterator(change.removed.end()));
    waitingReports_.insert(change.reportFolders.begin(), change.reportFolders.end());
    // The worker is woken only when it waits for a change or this one may not wait for the pace:
    // otherwise it sleeps until its next write anyway, and each wake-up in between would take a CPU
    // from the thread that submits (a request of thousands submits one change a turn).
    const bool wake = written_.number == submitted_ || (change.urgent && !urgent_);
    urgent_ = urgent_ || change.urgent;
    if (wake) changed_.notify_all();
    // A Result with this number or a higher one covers this change.
    return ++submitted_;
}

// Waits until no change is left, those submitted meanwhile included, and returns the last Result,
// which may tell a failure. flushing_ lifts the pace for the worker; it is a count because several
// threads may flush at once.
QueueSaver::Result QueueSaver::flush() {
    std::unique_lock lock(mutex_);
    ++flushing_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return written_.number == submitted_; });
    --flushing_;
    return written_;
}

// Walks order_ for each folder, so the lines follow the list, and a folder whose jobs are all gone
// gets a report with only its header. One failure does not stop the other folders; the last one is
// returned. Runs on the worker, the one thread that uses order_ and reportLines_.
std::optional<std::string> QueueSaver::writeReports(const std::set<std::filesystem::path>& folders) const {
    std::optional<std::string> failure;
    for (const auto& folder : folders) {
        std::vector<const std::string*> lines;
        for (const auto& id : order_)
            if (auto at = reportLines_.find(id); at != reportLines_.end() && at->second.folder == folder)
                lines.push_back(&at->second.line);
        if (auto problem = QueueReport::write(folder, lines)) failure = std::move(problem);
    }
    return failure;
}

void QueueSaver::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "Shrinkwell.save");
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextWrite = Clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, stop, [&] { return written_.number != submitted_; });
        if (written_.number == submitted_) return; // stopped with nothing left to write
        // Lets changes gather until nextWrite; an urgent change, a flush or a stop ends the wait
        // early.
        changed_.wait_until(lock, stop, nextWrite, [&] { return urgent_ || flushing_ > 0; });
        auto jobs = std::move(waitingJobs_);
        waitingJobs_.clear();
        auto order = std::move(waitingOrder_);
        waitingOrder_.reset();
        auto appended = std::exchange(waitingAppended_, {});
        auto removed = std::exchange(waitingRemoved_, {});
        auto reports = std::move(waitingReports_);
        waitingReports_.clear();
        urgent_ = false;
        // Read under the same hold of the lock as the moves above, so the number covers exactly
        // the changes taken.
        const std::uint64_t number = submitted_;
        lock.unlock();

        const auto started = Clock::now();
        Result result{number, std::nullopt};
        try {
            // Newest first, each job once.
            std::unordered_set<std::string_view> seen;
            for (auto batch = jobs.rbegin(); batch != jobs.rend(); ++batch)
                for (auto job = batch->rbegin(); job != batch->rend(); ++job) {
                    // An older record of a job already seen is passed over. The views in `seen`
                    // point into `jobs`, which must stay untouched through the loop.
                    if (!seen.insert(job->id).second) continue;
                    texts_.insert_or_assign(job->id, Text{QueueStore::jobText(*job), {}});
                    if (auto entry = QueueReport::entry(*job)) reportLines_.insert_or_assign(job->id, std::move(*entry));
                    else reportLines_.erase(job->id);
                }
            if (order) order_ = std::move(*order);
            // Additions go before removals, so a job added and removed between two writes ends up
            // gone.
            for (auto& batch : appended)
                order_.insert(order_.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
            if (!removed.empty()) {
                const std::unordered_set<std::string_view> gone(removed.begin(), removed.end());
                std::erase_if(order_, [&](const std::string& id) { return gone.contains(id); });
                for (const auto& id : removed) {
                    texts_.erase(id);
                    reportLines_.erase(id);
                }
            }
            if (order) {
                // A full order can leave jobs out without naming them as removed, so texts and
                // report lines of unlisted jobs are dropped here.
                const std::unordered_set<std::string> listed(order_.begin(), order_.end());
                std::erase_if(texts_, [&](const auto& entry) { return !listed.contains(entry.first); });
                std::erase_if(reportLines_, [&](const auto& entry) { return !listed.contains(entry.first); });
            }
            std::vector<QueueStore::JobText> document;
            // Runs parallel to `document`, index by index. Both point into texts_, so no entry may
            // leave it before the new places are stored.
            std::vector<Text*> listed;
            document.reserve(order_.size());
            listed.reserve(order_.size());
            for (const auto& id : order_) {
                auto at = texts_.find(id);
                // Never a file without a listed job: after texts were lost, until every job came again.
                if (at == texts_.end() || (at->second.text.empty() && at->second.place.length == 0))
                    throw QueueStore::TextsGone("Could not save the queue: a job's text was not at hand. The queue is "
                                                "kept in memory and saved again in full.");
                if (at->second.text.empty()) document.emplace_back(at->second.place);
                else document.emplace_back(&at->second.text);
                listed.push_back(&at->second);
            }
            // Entries that hold only a place refer to file_, so it goes along with them.
            auto written = write_(document, file_);
            // Without a descriptor, or with another count of places, the texts stay in memory and
            // file_ stays the file the older places refer to.
            if (written.descriptor.valid() && written.texts.size() == listed.size()) {
                // Every text is in the new file now: none stays in memory.
                for (std::size_t i = 0; i < listed.size(); ++i) listed[i]->place = written.texts[i];
                for (auto* text : listed) std::string().swap(text->text);
                file_ = std::move(written.descriptor);
            }
        } catch (const QueueStore::TextsGone& e) {
            // The texts kept only in the file are lost: their jobs must come again.
            result.failure = e.what();
            result.needsEveryJob = true;
            std::erase_if(texts_, [](const auto& entry) { return entry.second.text.empty(); });
            file_.reset();
        } catch (const std::exception& e) {
            // What was merged into texts_ and order_ before the failure stays there and goes into
            // the next write, which comes with the next change.
            result.failure = e.what();
        }
        result.wroteReports = !reports.empty();
        result.reportFailure = writeReports(reports);
        jobs = {}; // freed before the next change is taken
        const auto ended = Clock::now();
        // A slow write earns a longer pause, four times its own length: with a gap of 1000 ms, a
        // write of 300 ms puts the next one 1500 ms after its start, one of 100 ms leaves it at
        // 1000.
        nextWrite = std::max(started + gap_, ended + 4 * (ended - started));
        // Called without the lock, so it may submit a change. It must not call flush(), which
        // would wait for written_, set only after this returns.
        if (done_) done_(result);
        lock.lock();
        written_ = std::move(result);
        changed_.notify_all();
    }
}

} // namespace shrinkwell
