#include "queue/JournalLocks.h"

#include "runtime/Error.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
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

// The runs of this process, for the moves that must find their lock taken first.
std::mutex& runsLock() {
    static std::mutex lock;
    return lock;
}
std::set<JournalLocks*>& runs() {
    static std::set<JournalLocks*> all;
    return all;
}

// A line of an earlier version names no lock file: only a lock file made this long before the line
// can have been the one its run held, whatever the coarse or distant clock that stamped the file.
constexpr double bornBeforeSlack = 2.0;

struct Identity {
    std::string text;
    double bornAt = 0;
};

std::optional<Identity> identityOf(int dirfd, const char* name, int flags) {
    struct statx info{};
    if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_CTIME, &info) != 0 ||
        !S_ISREG(info.stx_mode))
        return std::nullopt;
    const auto& born = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    return Identity{std::to_string(info.stx_dev_major) + "." + std::to_string(info.stx_dev_minor) + ":" +
                        std::to_string(info.stx_ino) + ":" + std::to_string(born.tv_sec) + "." +
                        std::to_string(born.tv_nsec),
                    double(born.tv_sec) + double(born.tv_nsec) / 1e9};
}

std::string notFileSentence(const std::filesystem::path& lock, const char* what, const char* remedy) {
    return "The job did not start because the lock file " + quotedName(lock.filename()) + " beside the job journal in " +
           quotedPath(lock.parent_path()) + " is " + what +
           ", not a file: without the lock, another Pressbloom using the same output folder could take this job's "
           "copy for a leftover. " + remedy + " (Pressbloom makes the lock file anew), then try again.";
}

std::string notMadeSentence(const std::filesystem::path& lock) {
    return "The job did not start because the lock file " + quotedName(lock.filename()) +
           " could not be made beside the job journal in " + quotedPath(lock.parent_path()) +
           ": without it, another Pressbloom using the same output folder could take this job's copy for a "
           "leftover. Make that folder writable, or choose another output folder in Settings, then try again.";
}

// Why the lock file cannot be held: what stands at its name (`mode`, 0 when nothing or unknown), or
// the error of its making.
std::string problemWith(const std::filesystem::path& lock, int error, mode_t mode) {
    if (S_ISLNK(mode) || error == ELOOP) return notFileSentence(lock, "a link", "Remove the link");
    if (S_ISDIR(mode) || error == EISDIR) return notFileSentence(lock, "a folder", "Move that folder away");
    if (S_ISFIFO(mode)) return notFileSentence(lock, "a named pipe", "Move that pipe away");
    if (S_ISSOCK(mode) || error == ENXIO) return notFileSentence(lock, "a socket", "Move that socket away");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return notFileSentence(lock, "a device", "Move that device away");
    return notMadeSentence(lock);
}

} // namespace

bool JournalLocks::Alone::proves(const Journal::Record& line) const {
    if (line.lockFile) return *line.lockFile == file;
    return line.timestamp >= bornAt + bornBeforeSlack;
}

JournalLocks::JournalLocks() {
    const std::lock_guard lock(runsLock());
    runs().insert(this);
}

JournalLocks::~JournalLocks() {
    const std::lock_guard lock(runsLock());
    runs().erase(this);
}

std::filesystem::path JournalLocks::fileFor(const std::filesystem::path& journal) {
    std::filesystem::path lock = journal;
    lock += ".lock";
    return lock;
}

std::optional<std::string> JournalLocks::lockIdentity(const std::filesystem::path& lockFile) {
    const auto identity = identityOf(AT_FDCWD, lockFile.c_str(), 0);
    return identity ? std::optional(identity->text) : std::nullopt;
}

const JournalLocks::Held* JournalLocks::heldFor(const std::filesystem::path& journal, std::string* problem) {
    const std::filesystem::path key = journal.lexically_normal();
    const std::filesystem::path file = fileFor(key);
    if (const auto found = held_.find(key); found != held_.end()) {
        // Still the file at the name: a run that holds one deleted since holds nothing anyone sees.
        // It keeps it all the same until a new one is held, so that its moves never find it holding
        // none and go on as a run that never held the lock.
        const auto now = identityOf(AT_FDCWD, file.c_str(), 0);
        if (now && now->text == found->second.identity) return &found->second;
    }
    if (!key.is_absolute()) {
        if (problem) *problem = notMadeSentence(file);
        return nullptr;
    }
    std::error_code ignored;
    std::filesystem::create_directories(key.parent_path(), ignored);
    // Never through a link: the lock file is made only beside the journal. Never waiting: a named
    // pipe at the name opens at once and is refused below. Close-on-exec, so no child of the run
    // keeps the lock after it.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644));
    const int error = fd.valid() ? 0 : errno;
    const auto identity = fd.valid() ? identityOf(fd.get(), "", AT_EMPTY_PATH) : std::nullopt;
    if (!identity) {
        struct stat info{};
        const bool known = fd.valid() ? ::fstat(fd.get(), &info) == 0 : ::lstat(file.c_str(), &info) == 0;
        if (problem) *problem = problemWith(file, error, known ? info.st_mode : 0);
        return nullptr;
    }
    struct flock shared = firstByte(F_RDLCK);
    int result;
    do result = ::fcntl(fd.get(), F_OFD_SETLK, &shared);
    while (result != 0 && errno == EINTR);
    // Nobody ever holds it exclusively, so a refusal means a file system without locks.
    return &held_.insert_or_assign(key, Held{std::move(fd), identity->text, identity->bornAt, result == 0}).first->second;
}

std::optional<std::string> JournalLocks::hold(const std::filesystem::path& journal) {
    const std::lock_guard lock(mutex_);
    std::string problem;
    if (heldFor(journal, &problem)) return std::nullopt;
    return problem;
}

std::optional<JournalLocks::Alone> JournalLocks::alone(const std::filesystem::path& journal) {
    const std::lock_guard lock(mutex_);
    const Held* held = heldFor(journal, nullptr);
    if (!held || !held->locked) return std::nullopt;
    // Asked as an exclusive lock through the run's own description: only another holder conflicts.
    struct flock asked = firstByte(F_WRLCK);
    if (::fcntl(held->file.get(), F_OFD_GETLK, &asked) != 0 || asked.l_type != F_UNLCK) return std::nullopt;
    return Alone{held->identity, held->bornAt};
}

std::optional<std::string> JournalLocks::heldForMove(const std::filesystem::path& journal) {
    const std::lock_guard lock(runsLock());
    std::optional<std::string> identity;
    const std::filesystem::path key = journal.lexically_normal();
    for (JournalLocks* run : runs()) {
        const std::lock_guard held(run->mutex_);
        if (!run->held_.contains(key)) continue;
        std::string problem;
        const Held* now = run->heldFor(key, &problem);
        if (!now) throw Error(problem);
        identity = now->identity;
    }
    return identity;
}

} // namespace shrinkwell
