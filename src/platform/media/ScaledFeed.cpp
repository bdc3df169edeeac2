/*
 * One thread fills a short queue of scaled frames and the consumer empties it without waiting for
 * a frame. A single mutex and condition serve both directions: room in the queue, and the thread's
 * exit.
 */
#include "platform/media/ScaledFeed.h"

#include <pthread.h>

namespace shrinkwell::media {

ScaledFeed::ScaledFeed(FrameSource source, FramePtr first, int width, int height) {
    thread_ = std::thread([this, source = std::move(source), first = std::move(first), width, height]() mutable {
        run(std::move(source), std::move(first), width, height);
    });
}

ScaledFeed::~ScaledFeed() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void ScaledFeed::run(FrameSource source, FramePtr first, int width, int height) {
    pthread_setname_np(pthread_self(), "Pressbloom.Feed");
    FrameScaler scaler;
    FramePtr current = std::move(first);
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            // With four frames ready the thread sleeps here until next() takes one or stop() is
            // called.
            condition_.wait(lock, [&] { return stopped_ || ready_.size() < capacity; });
            if (stopped_) break;
        }
        try {
            // Runs without the lock, so next() can answer meanwhile. Only the first pass can start
            // with a frame; later ones count on the move below having emptied `current`.
            if (!current) current = source();
            if (!current) break;
            FramePtr scaled = scaler.scale(std::move(current), width, height);
            std::lock_guard lock(mutex_);
            madeScaler_ = madeScaler_ || scaler.hasContext();
            ready_.push_back(std::move(scaled));
            mostReady_ = std::max(mostReady_, ready_.size());
            condition_.notify_all();
        } catch (...) {
            // Unwinding has already released the lock taken in the try block, so locking again
            // cannot deadlock.
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            break;
        }
    }
    std::lock_guard lock(mutex_);
    done_ = exited_ = true;
    condition_.notify_all();
}

ScaledFeed::Item ScaledFeed::next() {
    std::lock_guard lock(mutex_);
    // A failure comes before frames still in the queue, which are then not handed out.
    if (failure_) std::rethrow_exception(failure_);
    if (!ready_.empty()) {
        FramePtr frame = std::move(ready_.front());
        ready_.pop_front();
        condition_.notify_all();
        return frame;
    }
    if (done_) return Finished{};
    return Waiting{};
}

void ScaledFeed::stop() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    condition_.notify_all();
    // Waiting releases the mutex so the thread can finish. A frame in progress may still be
    // queued, hence the clearing afterwards. Calling this from the frame source would wait
    // forever.
    condition_.wait(lock, [&] { return exited_; });
    ready_.clear();
}

bool ScaledFeed::hasFailed() const {
    std::lock_guard lock(mutex_);
    return failure_ != nullptr;
}

std::size_t ScaledFeed::readyCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size();
}

std::size_t ScaledFeed::mostReady() const {
    std::lock_guard lock(mutex_);
    return mostReady_;
}

bool ScaledFeed::madeScaler() const {
    std::lock_guard lock(mutex_);
    return madeScaler_;
}

} // namespace shrinkwell::media
