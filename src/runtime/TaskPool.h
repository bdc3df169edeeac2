#pragma once
// A pool of worker threads running cancellable tasks.
#include <atomic>
#include <condition_variable>
#include <cstdint>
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
//
// Submitting takes no lock a worker holds: the window's thread submits, and a worker of a low
// class that the scheduler sets aside while holding such a lock would hold the window up with it
// for as long as a busy machine keeps that worker off the CPU. For the same reason a thread the
// window's thread needs is started by a thread kept for that (mapping a stack waits for the
// process's address-space lock); any other submitter starts it itself, so the new thread takes the
// submitter's nice value, CPUs and signal mask, as work started from a job should.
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

    // For tests: runs on a worker right after a look for work that found none, before it sleeps, so
    // that a submit can be made to land there; under the workers' lock, which a submit never takes.
    // Set before the first submit.
    std::function<void()> afterEmptyLook;

private:
    TaskPool(size_t threadCount, std::string threadName, bool startsItsOwnThreads);
    static TaskPool& starter();

    struct Item {
        Work work;
        std::shared_ptr<Task::State> state;
        Item* next = nullptr; // in the inbox: the item submitted before it
    };
    void workerLoop();
    std::unique_ptr<Item> take();
    void moveArrivalsToQueue();
    void cancelWaiting();
    void startThreadIfNeeded();
    void askStarterForThread();

    // Submitters push here without a lock, newest first; workers move it to the queue in order.
    std::atomic<Item*> inbox_ = nullptr;
    std::atomic<std::uint32_t> arrivals_ = 0; // bumped after each push: idle workers sleep on it
    std::atomic<std::int64_t> waiting_ = 0;   // submitted and not yet taken (briefly -1)
    std::atomic<std::int64_t> free_ = 0;      // threads started or starting that run no item
    std::atomic<bool> stopping_ = false;
    std::atomic<size_t> started_ = 0;          // threads started
    // Asked of the starter and not yet done; shared with each start, which notifies it as it ends.
    const std::shared_ptr<std::atomic<std::uint32_t>> startsAsked_ = std::make_shared<std::atomic<std::uint32_t>>(0);

    std::mutex mutex_; // the workers' own (and shutdown's)
    std::deque<std::unique_ptr<Item>> queue_;
    std::vector<std::shared_ptr<Task::State>> running_;

    const size_t maximumThreads_;
    const std::string threadName_;
    const bool startsItsOwnThreads_ = false;
    std::mutex threadsMutex_; // submitters starting a thread, and shutdown: never a worker
    std::vector<std::thread> threads_;
};

} // namespace shrinkwell
