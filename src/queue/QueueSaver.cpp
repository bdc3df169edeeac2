#include "queue/QueueSaver.h"

#include <pthread.h>

namespace shrinkwell {

QueueSaver::QueueSaver(Write write, Done done)
    : write_(std::move(write)), done_(std::move(done)), worker_([this](std::stop_token stop) { run(stop); }) {}

QueueSaver::~QueueSaver() {
    worker_.request_stop(); // the worker writes what is waiting before it ends
    worker_.join();
}

std::uint64_t QueueSaver::submit(std::vector<EncodeJob> jobs) {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(jobs);
    changed_.notify_all();
    return ++submitted_;
}

QueueSaver::Result QueueSaver::flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return written_.number == submitted_; });
    return written_;
}

void QueueSaver::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "Shrinkwell.save");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, stop, [&] { return waiting_.has_value(); });
        if (!waiting_) return; // stopped with nothing left to write
        std::vector<EncodeJob> jobs = std::move(*waiting_);
        waiting_.reset();
        const std::uint64_t number = submitted_;
        lock.unlock();
        Result result{number, std::nullopt};
        try {
            write_(jobs);
        } catch (const std::exception& e) {
            result.failure = e.what();
        }
        jobs = {}; // freed before the next snapshot is taken
        if (done_) done_(result);
        lock.lock();
        written_ = std::move(result);
        changed_.notify_all();
    }
}

} // namespace shrinkwell
