#include "runtime/TaskPool.h"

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
    : maximumThreads_(std::max<size_t>(1, threadCount)),
      threadName_(threadName.substr(0, 15)) {} // the kernel's limit

TaskPool::~TaskPool() { shutdown(); }

Task TaskPool::submit(Work work) {
    auto state = std::make_shared<Task::State>();
    bool startsThread = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            state->stop.request_stop();
            finish(*state, nullptr);
            return Task(state);
        }
        items_.push_back({std::move(work), state});
        // A thread starts only for work no waiting thread will take, so a pool never holds more
        // threads than it has had work at once.
        startsThread = items_.size() > idle_ + starting_ && threads_.size() + starting_ < maximumThreads_;
        if (startsThread) ++starting_;
    }
    ready_.notify_one();
    if (startsThread) startThread();
    return Task(state);
}

// Outside the pool's lock: a new thread's stack is mapped under the process's address-space lock,
// which a busy machine can hold for milliseconds, and the window's thread submits to pools too.
void TaskPool::startThread() {
    std::thread thread;
    try {
        thread = std::thread([this] { workerLoop(); });
    } catch (...) {
        std::lock_guard lock(mutex_);
        --starting_;
        started_.notify_all();
        throw;
    }
    pthread_setname_np(thread.native_handle(), threadName_.c_str());
    {
        std::lock_guard lock(mutex_);
        threads_.push_back(std::move(thread));
        --starting_;
    }
    started_.notify_all();
}

void TaskPool::shutdown() {
    std::deque<Item> dropped;
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        dropped.swap(items_);
        for (auto& state : running_) state->stop.request_stop();
        // A thread still being started is joined with the others; it finds the pool stopping.
        started_.wait(lock, [&] { return starting_ == 0; });
        threads.swap(threads_);
    }
    for (auto& item : dropped) {
        item.state->stop.request_stop();
        finish(*item.state, nullptr);
    }
    ready_.notify_all();
    for (auto& thread : threads)
        if (thread.joinable()) thread.join();
}

void TaskPool::workerLoop() {
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            ready_.wait(lock, [&] { return stopping_ || !items_.empty(); });
            --idle_;
            if (items_.empty()) return;
            item = std::move(items_.front());
            items_.pop_front();
            running_.push_back(item.state);
        }
        std::exception_ptr error;
        // Work cancelled while it waited is dropped without running.
        if (!item.state->stop.stop_requested()) {
            try {
                item.work(item.state->stop.get_token());
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            std::lock_guard lock(mutex_);
            std::erase(running_, item.state);
        }
        finish(*item.state, std::move(error));
    }
}

} // namespace shrinkwell
