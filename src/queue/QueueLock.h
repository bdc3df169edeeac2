#pragma once
// The exclusive advisory lock beside queue.json: one process at a time owns the queue. The
// system drops it when the process ends in any way, so a crash never leaves the queue locked.
#include "runtime/UniqueFd.h"

#include <filesystem>
#include <memory>

namespace shrinkwell {

class QueueLock {
public:
    enum class Failure { heldElsewhere, cannotOpen };
    // Takes the lock without waiting; nullptr when another process holds it or the file cannot
    // be opened, and then `failure` (when given) says which. The lock file is created when missing
    // and never written or deleted.
    static std::unique_ptr<QueueLock> take(const std::filesystem::path& lockFile, Failure* failure = nullptr);
    // The lock file of a queue file: its name followed by ".lock", in the same folder.
    static std::filesystem::path fileFor(const std::filesystem::path& queueFile);

    ~QueueLock();
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;

private:
    explicit QueueLock(UniqueFd descriptor) : descriptor_(std::move(descriptor)) {}
    UniqueFd descriptor_;
};

} // namespace shrinkwell
