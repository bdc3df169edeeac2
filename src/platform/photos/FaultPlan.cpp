/*
 * Holds test-armed faults behind one mutex, so a test thread can arm them while the library's
 * threads read them. One-shot faults go in through a setter and come out through a take method
 * that reads and resets under a single lock, so one caller gets each. The deferred-apply settings
 * and the copy hook are read without a reset and stay until set again.
 */
#include "platform/photos/FaultPlan.h"

#include <utility>

namespace shrinkwell::photos {

void FaultPlan::failNextChange(std::string reason) {
    std::lock_guard lock(mutex_);
    changeFailure_ = std::move(reason);
}

void FaultPlan::declineNextDeletion() {
    std::lock_guard lock(mutex_);
    // A flag, not a count: arming twice before it is taken declines one deletion.
    declineDeletion_ = true;
}

void FaultPlan::shortenNextWrite() {
    std::lock_guard lock(mutex_);
    shortWrite_ = true;
}

void FaultPlan::setTimeZoneApply(DeferredApply apply) {
    std::lock_guard lock(mutex_);
    timeZone_ = apply;
}

void FaultPlan::setLiveOffApply(DeferredApply apply) {
    std::lock_guard lock(mutex_);
    liveOff_ = apply;
}

void FaultPlan::fillDiskDuringNextChange() {
    std::lock_guard lock(mutex_);
    diskFull_ = true;
}

void FaultPlan::fillDiskDuringNextTidying() {
    std::lock_guard lock(mutex_);
    tidyingDiskFull_ = true;
}

void FaultPlan::setEditApply(DeferredApply apply) {
    std::lock_guard lock(mutex_);
    edit_ = apply;
}

std::optional<std::string> FaultPlan::takeChangeFailure() {
    std::lock_guard lock(mutex_);
    // Moving the optional out would leave it engaged with a moved-from string; the exchange
    // empties it.
    return std::exchange(changeFailure_, std::nullopt);
}

bool FaultPlan::takeDeletionDecline() {
    std::lock_guard lock(mutex_);
    return std::exchange(declineDeletion_, false);
}

bool FaultPlan::takeShortWrite() {
    std::lock_guard lock(mutex_);
    return std::exchange(shortWrite_, false);
}

DeferredApply FaultPlan::timeZoneApply() const {
    std::lock_guard lock(mutex_);
    return timeZone_;
}

DeferredApply FaultPlan::liveOffApply() const {
    std::lock_guard lock(mutex_);
    return liveOff_;
}

bool FaultPlan::takeDiskFull() {
    std::lock_guard lock(mutex_);
    return std::exchange(diskFull_, false);
}

bool FaultPlan::takeTidyingDiskFull() {
    std::lock_guard lock(mutex_);
    return std::exchange(tidyingDiskFull_, false);
}

DeferredApply FaultPlan::editApply() const {
    std::lock_guard lock(mutex_);
    return edit_;
}

void FaultPlan::setBeforeCopy(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    beforeCopy_ = std::move(hook);
}

void FaultPlan::copyStarting() const {
    std::function<void()> hook;
    {
        // The lock covers just the copy, so a slow hook holds up no other thread and may itself
        // call this plan without deadlock.
        std::lock_guard lock(mutex_);
        hook = beforeCopy_;
    }
    if (hook) hook();
}

} // namespace shrinkwell::photos
