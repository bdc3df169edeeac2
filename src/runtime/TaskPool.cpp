#include "runtime/TaskPool.h"

#include "runtime/QualityOfService.h"

#include <algorithm>
#include <pthread.h>

namespace shrinkwell {

namespace {
void finish(Task::State& state, std::exception_ptr error) {
    {
        std::lock_guard lock(state.mutex);
        state.finished = true;
        state.error = std::move(error);
    }
    state.done.notify_all();
}
} // namespace

void Task::cancel() {
    if (state_) state_->stop.request_stop();
}

void Task::wait() const {
    if (!state_) return;
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [&] { return state_->finished; });
}

bool Task::isDone() const {
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

bool Task::wasCancelled() const { return state_ && state_->stop.stop_requested(); }

void Task::rethrowIfFailed() const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (state_->error) std::rethrow_exception(state_->error);
}

TaskPool::TaskPool(size_t threadCount, std::string threadName)
    : TaskPool(threadCount, std::move(threadName), false) {}

TaskPool::TaskPool(size_t threadCount, std::string threadName, bool startsItsOwnThreads)
    : maximumThreads_(std::max<size_t>(1, threadCount)),
      threadName_(threadName.substr(0, 15)), // the kernel's limit
      startsItsOwnThreads_(startsItsOwnThreads) {}

// Never destroyed: pools are shut down until the process ends, statics among them.
TaskPool& TaskPool::starter() {
    static auto* pool = new TaskPool(1, "Shrinkwell.start", true);
    return *pool;
}

TaskPool::~TaskPool() { shutdown(); }

Task TaskPool::submit(Work work) {
    auto state = std::make_shared<Task::State>();
    Task task(state);
    if (stopping_) {
        state->stop.request_stop();
        finish(*state, nullptr);
        return task;
    }
    auto* item = new Item{std::move(work), std::move(state)};
    item->next = inbox_.load();
    while (!inbox_.compare_exchange_weak(item->next, item)) {
    }
    const std::int64_t waiting = ++waiting_;
    ++arrivals_;
    arrivals_.notify_one();
    // A shutdown that began meanwhile may have emptied the inbox before this push: what is left in
    // it is cancelled here, so no task is left waiting for a pool that has stopped.
    if (stopping_) {
        cancelWaiting();
        return task;
    }
    // A thread starts only for work no free thread will take, so a pool never holds more threads
    // than it has had work at once.
    if (waiting > free_ && started_ < maximumThreads_) {
        if (!startsItsOwnThreads_ && isThisThreadInteractive()) askStarterForThread();
        else startThreadIfNeeded();
    }
    return task;
}

// Outside the workers' lock: a new thread's stack is mapped under the process's address-space
// lock, which a busy machine can hold for milliseconds.
void TaskPool::startThreadIfNeeded() {
    std::lock_guard lock(threadsMutex_);
    // Another submitter may have started one meanwhile.
    if (stopping_ || threads_.size() >= maximumThreads_ || waiting_ <= free_) return;
    ++free_;
    std::thread thread;
    try {
        thread = std::thread([this] { workerLoop(); });
    } catch (...) {
        --free_;
        throw;
    }
    pthread_setname_np(thread.native_handle(), threadName_.c_str());
    threads_.push_back(std::move(thread));
    ++started_;
}

void TaskPool::askStarterForThread() {
    ++*startsAsked_;
    starter().submit([this, asked = startsAsked_](std::stop_token) {
        // The count is the start's own to notify: a shutdown that sees it reach zero may free the
        // pool before the notify is made.
        struct Done {
            std::atomic<std::uint32_t>& asked;
            ~Done() {
                if (--asked == 0) asked.notify_all();
            }
        } done{*asked};
        startThreadIfNeeded();
    });
}

// Under mutex_.
void TaskPool::moveArrivalsToQueue() {
    Item* newestFirst = inbox_.exchange(nullptr);
    const auto end = queue_.size();
    for (Item* item = newestFirst; item;) {
        Item* next = item->next;
        queue_.emplace_back(item);
        item = next;
    }
    std::reverse(queue_.begin() + std::ptrdiff_t(end), queue_.end());
}

void TaskPool::cancelWaiting() {
    std::deque<std::unique_ptr<Item>> dropped;
    {
        std::lock_guard lock(mutex_);
        moveArrivalsToQueue();
        dropped.swap(queue_);
    }
    for (auto& item : dropped) {
        item->state->stop.request_stop();
        finish(*item->state, nullptr);
    }
}

void TaskPool::shutdown() {
    stopping_ = true;
    // Queued work is ended before the threads are joined: a running item may be waiting for it.
    cancelWaiting();
    {
        std::lock_guard lock(mutex_);
        for (auto& state : running_) state->stop.request_stop();
    }
    ++arrivals_;
    arrivals_.notify_all();
    // A start asked of the starter uses this pool: it ends (starting nothing now) before the pool does.
    for (std::uint32_t asked = *startsAsked_; asked != 0; asked = *startsAsked_) startsAsked_->wait(asked);
    std::vector<std::thread> threads;
    {
        // A thread being started is in the list once this lock is had, and none starts after.
        std::lock_guard lock(threadsMutex_);
        threads.swap(threads_);
    }
    for (auto& thread : threads)
        if (thread.joinable()) thread.join();
    cancelWaiting();
}

std::unique_ptr<TaskPool::Item> TaskPool::take() {
    std::lock_guard lock(mutex_);
    if (stopping_) return nullptr;
    moveArrivalsToQueue();
    if (queue_.empty()) {
        if (afterEmptyLook) afterEmptyLook();
        return nullptr;
    }
    auto item = std::move(queue_.front());
    queue_.pop_front();
    running_.push_back(item->state);
    return item;
}

void TaskPool::workerLoop() {
    for (;;) {
        // Read before looking for work: a push after the look changes it, so the wait returns.
        const std::uint32_t seen = arrivals_;
        std::unique_ptr<Item> item = take();
        if (!item) {
            if (stopping_) return;
            arrivals_.wait(seen);
            continue;
        }
        // This thread stops counting as free before the item stops counting as waiting: a submit
        // in between may start a thread too many, never leave work with none.
        --free_;
        --waiting_;
        std::exception_ptr error;
        // Work cancelled while it waited is dropped without running.
        if (!item->state->stop.stop_requested()) {
            try {
                item->work(item->state->stop.get_token());
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            std::lock_guard lock(mutex_);
            std::erase(running_, item->state);
        }
        finish(*item->state, std::move(error));
        item.reset();
        ++free_;
    }
}

} // namespace shrinkwell
