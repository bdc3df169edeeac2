/*
 * Keeps one shared picture and its serial number behind a mutex, so putting and painting threads
 * never wait for each other's work on the pixels.
 */
#include "platform/media/FrameMailbox.h"

namespace shrinkwell::media {

void FrameMailbox::put(std::shared_ptr<const PlayerFrame> frame) {
    std::function<void()> notify;
    {
        std::lock_guard lock(mutex_);
        latest_ = std::move(frame);
        ++serial_;
        notify = onFrame_;
    }
    // Called on a copy after unlocking, so the callback can read the mailbox without deadlocking.
    if (notify) notify();
}

std::shared_ptr<const PlayerFrame> FrameMailbox::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

std::uint64_t FrameMailbox::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

void FrameMailbox::clear() {
    std::lock_guard lock(mutex_);
    latest_.reset();
    ++serial_;
}

void FrameMailbox::setOnFrame(std::function<void()> onFrame) {
    std::lock_guard lock(mutex_);
    onFrame_ = std::move(onFrame);
}

} // namespace shrinkwell::media
