#pragma once
// A pool of worker threads running cancellable tasks.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace shrinkwell {

// A handle to one submitted work item: cancel it, wait for it, see how it ended.
class Task {
public:
    Task() = default;

    void cancel();
    // Blocks until the work has run (or was dropped because it was cancelled before it started).
    void wait() const;
    bool isDone() const;
    bool wasCancelled() const;
    // Rethrows what the work threw, after it is done.
    void rethrowIfFailed() const;
    bool valid() const { return static_cast<bool>(state_); }

    friend class TaskPool;
    // Shared between the handle and the pool.
    struct State {
        std::stop_source stop;
        mutable std::mutex mutex;
        mutable std::condition_variable done;
        bool finished = false;
        std::exception_ptr error;
    };
private:
    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

// Up to a fixed number of worker threads, each started when work arrives that no started thread
// is free to take. Each work item gets a stop token of its own; destroying the pool cancels what
// has not finished and joins the threads.
class TaskPool {
public:
    using Work = std::function<void(std::stop_token)>;

    explicit TaskPool(size_t threadCount, std::string threadName = "Shrinkwell.pool");
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    Task submit(Work work);
    // Cancels every queued and running item and waits for the threads to end.
    void shutdown();
    size_t threadCount() const { return maximumThreads_; }

private:
    struct Item {
        Work work;
        std::shared_ptr<Task::State> state;
    };
    void workerLoop();
    void startThread();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
    std::vector<std::shared_ptr<Task::State>> running_;
    bool stopping_ = false;
    const size_t maximumThreads_;
    const std::string threadName_;
    size_t idle_ = 0;     // started threads waiting for work
    size_t starting_ = 0; // threads being started, outside the lock
    std::condition_variable started_;
    std::vector<std::thread> threads_;
};

} // namespace shrinkwell
