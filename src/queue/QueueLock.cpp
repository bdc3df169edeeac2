/*
 * Holds an flock on a file for as long as the object lives: take() either returns an owner of the
 * locked descriptor or nothing, and the destructor unlocks.
 */
#include "queue/QueueLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace shrinkwell {

std::unique_ptr<QueueLock> QueueLock::take(const std::filesystem::path& lockFile, Failure* failure) {
    std::error_code ignored;
    // A folder that cannot be made shows up as a failed open just below, so its own error is
    // dropped.
    if (lockFile.has_parent_path()) std::filesystem::create_directories(lockFile.parent_path(), ignored);
    UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!fd.valid()) {
        if (failure) *failure = Failure::cannotOpen;
        return nullptr;
    }
    int result;
    do result = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // EWOULDBLOCK means another open of this file holds the lock, even one in this process;
        // any other refusal is told as cannotOpen.
        if (failure) *failure = errno == EWOULDBLOCK ? Failure::heldElsewhere : Failure::cannotOpen;
        return nullptr;
    }
    return std::unique_ptr<QueueLock>(new QueueLock(std::move(fd)));
}

std::filesystem::path QueueLock::fileFor(const std::filesystem::path& queueFile) {
    std::filesystem::path lock = queueFile;
    lock += ".lock";
    return lock;
}

QueueLock::~QueueLock() { ::flock(descriptor_.get(), LOCK_UN); }

} // namespace shrinkwell
