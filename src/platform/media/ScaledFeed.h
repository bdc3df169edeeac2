#pragma once
// Decodes and scales the video frames of one export on a thread of its own, keeping at most four
// scaled frames ready, so the export's pump hands frames to the encoder without waiting.
#include "platform/media/FrameScaler.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

namespace shrinkwell::media {

class ScaledFeed {
public:
    // The next decoded frame, or null at the end; may throw. Called on the feed's thread only.
    using FrameSource = std::function<FramePtr()>;
    static constexpr std::size_t capacity = 4;

    struct Waiting {};
    struct Finished {};
    using Item = std::variant<FramePtr, Waiting, Finished>;

    // Starts the thread at once. `first` (may be null) is a frame already read from the source;
    // it is scaled before anything else.
    ScaledFeed(FrameSource source, FramePtr first, int width, int height);
    ~ScaledFeed();
    ScaledFeed(const ScaledFeed&) = delete;
    ScaledFeed& operator=(const ScaledFeed&) = delete;

    // Never waits for a frame: the stored failure (thrown again on every call), else the oldest
    // ready frame, else Finished once the thread is done, else Waiting.
    Item next();
    // Asks the thread to stop and waits until it has left; drops the waiting frames. Repeatable.
    void stop();
    // For tests: how many frames wait, the most that ever waited at once, and whether a failure
    // is stored.
    std::size_t readyCount() const;
    std::size_t mostReady() const;
    bool hasFailed() const;
    bool madeScaler() const;

private:
    void run(FrameSource source, FramePtr first, int width, int height);

    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<FramePtr> ready_;
    bool done_ = false, stopped_ = false, exited_ = false, madeScaler_ = false;
    std::size_t mostReady_ = 0;
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace shrinkwell::media
