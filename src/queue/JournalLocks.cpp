#include "queue/JournalLocks.h"

#include "runtime/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace shrinkwell {

namespace {

// Open file description locks on the first byte: a run's own description never conflicts with
// itself, and any other holder (another process, or another run of this one) does.
struct flock firstByte(short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

} // namespace

std::filesystem::path JournalLocks::fileFor(const std::filesystem::path& journal) {
    std::filesystem::path lock = journal;
    lock += ".lock";
    return lock;
}

std::string JournalLocks::notMade(const std::filesystem::path& journal) {
    return "The job did not start because the lock file " + quotedName(fileFor(journal).filename()) +
           " could not be made beside the job journal in " + quotedPath(journal.parent_path()) +
           ": without it, another Pressbloom using the same output folder could take this job's copy for a "
           "leftover. Make that folder writable, or choose another output folder in Settings, then try again.";
}

const JournalLocks::Held* JournalLocks::heldFor(const std::filesystem::path& journal) {
    const std::filesystem::path key = journal.lexically_normal();
    if (const auto found = held_.find(key); found != held_.end()) return &found->second;
    if (!key.is_absolute()) return nullptr;
    std::error_code ignored;
    std::filesystem::create_directories(key.parent_path(), ignored);
    // Never through a link: the lock file is made only beside the journal. Close-on-exec, so no
    // child of the run keeps the lock after it.
    UniqueFd fd(::open(fileFor(key).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return nullptr;
    struct flock shared = firstByte(F_RDLCK);
    int result;
    do result = ::fcntl(fd.get(), F_OFD_SETLK, &shared);
    while (result != 0 && errno == EINTR);
    // Nobody ever holds it exclusively, so a refusal means a file system without locks.
    return &held_.emplace(key, Held{std::move(fd), result == 0}).first->second;
}

bool JournalLocks::hold(const std::filesystem::path& journal) {
    const std::lock_guard lock(mutex_);
    return heldFor(journal) != nullptr;
}

bool JournalLocks::alone(const std::filesystem::path& journal) {
    const std::lock_guard lock(mutex_);
    const Held* held = heldFor(journal);
    if (!held || !held->locked) return false;
    // Asked as an exclusive lock through the run's own description: only another holder conflicts.
    struct flock asked = firstByte(F_WRLCK);
    return ::fcntl(held->file.get(), F_OFD_GETLK, &asked) == 0 && asked.l_type == F_UNLCK;
}

} // namespace shrinkwell
