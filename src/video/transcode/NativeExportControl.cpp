/*
 * Sets and reads one mutex-guarded flag; it is no counter, so a single resume ends any number of
 * suspends.
 */
#include "video/transcode/NativeExportControl.h"

namespace shrinkwell {

void NativeExportControl::suspend() {
    std::lock_guard guard(lock_);
    paused_ = true;
}

void NativeExportControl::resume() {
    std::lock_guard guard(lock_);
    paused_ = false;
}

bool NativeExportControl::paused() const {
    std::lock_guard guard(lock_);
    return paused_;
}

} // namespace shrinkwell
