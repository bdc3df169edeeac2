#pragma once
// Faults a test asks the library to make, so every failure branch of its callers can be reached.
// Each is armed in-process on one open library and used up as it happens.
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace shrinkwell::photos {

// When a deferred write shows in fetches: at once, after some fetches of the asset, or never.
struct DeferredApply {
    enum class Mode { immediately, late, never };
    Mode mode = Mode::immediately;
    int fetchesBeforeVisible = 0; // for late: fetches that still show the old value

    static DeferredApply late(int fetches) { return {Mode::late, fetches}; }
    static DeferredApply never() { return {Mode::never, 0}; }
};

class FaultPlan {
public:
    // The next change request fails with this reason; nothing of it is kept.
    void failNextChange(std::string reason);
    // The next change request that deletes assets is declined, as a user would decline it.
    void declineNextDeletion();
    // The next resource written out of the library is one byte short.
    void shortenNextWrite();
    void setTimeZoneApply(DeferredApply apply);
    void setLiveOffApply(DeferredApply apply);
    // The next change runs out of disk space: one that adds files once its first file is in, any
    // other one as its database write starts.
    void fillDiskDuringNextChange();
    // The next tidying of unfinished writes, which every change and purge begins with, fails as
    // SQLite fails when the disk is full.
    void fillDiskDuringNextTidying();
    // When a new asset's edit (its edit data, type 7) shows as an edit in fetches.
    void setEditApply(DeferredApply apply);
    // Called on the writing thread before each file of a new asset is copied in: a slow disk.
    void setBeforeCopy(std::function<void()> hook);

    // Used by the library: each returns the armed fault and disarms it.
    std::optional<std::string> takeChangeFailure();
    bool takeDeletionDecline();
    bool takeShortWrite();
    DeferredApply timeZoneApply() const;
    DeferredApply liveOffApply() const;
    bool takeDiskFull();
    bool takeTidyingDiskFull();
    DeferredApply editApply() const;
    void copyStarting() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> changeFailure_;
    bool declineDeletion_ = false;
    bool shortWrite_ = false;
    DeferredApply timeZone_;
    DeferredApply liveOff_;
    bool diskFull_ = false;
    bool tidyingDiskFull_ = false;
    DeferredApply edit_;
    std::function<void()> beforeCopy_;
};

} // namespace shrinkwell::photos
