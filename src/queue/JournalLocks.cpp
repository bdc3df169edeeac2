#include "queue/JournalLocks.h"

#include "runtime/Disks.h"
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

// Why the lock file cannot be held: something other than a file at its name (what it is, and what
// the user does about it), a full disk or quota, or another failure to make it.
struct Problem {
    const char* what = nullptr;
    const char* remedy = nullptr;
    bool full = false;
};

// Of the error of the lock file's making and what stands at its name (`mode`, 0 when nothing or unknown).
Problem problemOf(int error, mode_t mode) {
    if (S_ISLNK(mode) || error == ELOOP) return {"a link", "Remove the link"};
    if (S_ISDIR(mode) || error == EISDIR) return {"a folder", "Move that folder away"};
    if (S_ISFIFO(mode)) return {"a named pipe", "Move that pipe away"};
    if (S_ISSOCK(mode) || error == ENXIO) return {"a socket", "Move that socket away"};
    if (S_ISCHR(mode) || S_ISBLK(mode)) return {"a device", "Move that device away"};
    return {.full = error == ENOSPC || error == EDQUOT};
}

std::string besideTheJournal(const std::filesystem::path& lock) {
    return quotedName(lock.filename()) + " beside the job journal in " + quotedPath(lock.parent_path());
}

// The sentence of a job that may not start.
std::string startSentence(const std::filesystem::path& journal, const Problem& problem) {
    const std::filesystem::path lock = JournalLocks::fileFor(journal);
    const std::string without = ": without the lock, another Pressbloom using the same output folder could take this "
                                "job's copy for a leftover. ";
    if (problem.what)
        return "The job did not start because the lock file " + besideTheJournal(lock) + " is " + problem.what +
               ", not a file" + without + problem.remedy + " (Pressbloom makes the lock file anew), then try again.";
    if (problem.full) return Journal(journal).fullDiskSentence(roomOn(journal).value_or(DiskRoom{}));
    return "The job did not start because the lock file " + quotedName(lock.filename()) +
           " could not be made beside the job journal in " + quotedPath(lock.parent_path()) + without +
           "Make that folder writable, or choose another output folder in Settings, then try again.";
}

// The sentence of a job whose run held the lock and can hold none when it comes to move `move`.
std::string moveSentence(const std::filesystem::path& journal, const Problem& problem, JournalLocks::Move move) {
    const std::filesystem::path lock = JournalLocks::fileFor(journal);
    std::string why = "the lock file " + besideTheJournal(lock), remedy;
    if (problem.what) {
        why += " is now " + std::string(problem.what) + ", not a file";
        remedy = std::string(problem.remedy) + " (Pressbloom makes the lock file anew)";
    } else if (problem.full && !roomOn(journal).value_or(DiskRoom{}).takesNewFiles) {
        why += " could not be made anew: the disk " + quotedPath(diskOf(journal)) + " has no room for new files";
        remedy = "Delete files you no longer need from that disk";
    } else if (problem.full) {
        why += " could not be made anew: the disk " + quotedPath(diskOf(journal)) + " is full";
        remedy = "Free some space on that disk";
    } else {
        why += " could not be made anew";
        remedy = "Make that folder writable, or choose another output folder in Settings";
    }
    const bool copy = move == JournalLocks::Move::copy;
    return std::string(copy ? "The job stopped before moving its copy into Compressed"
                            : "The copy passed validation and is in Compressed, but the original was not saved to "
                              "Originals") +
           " because " + why + ": without the lock, another Pressbloom using the same output folder could take the " +
           (copy ? "copy" : "original") + " for a leftover. The original is untouched. " + remedy +
           ", then use Retry.";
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

const JournalLocks::Held* JournalLocks::heldFor(const std::filesystem::path& journal, Refusal* refusal) {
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
        if (refusal) *refusal = {};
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
        if (refusal) *refusal = {error, known ? info.st_mode : 0};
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
    Refusal refusal;
    if (heldFor(journal, &refusal)) return std::nullopt;
    return startSentence(journal, problemOf(refusal.error, refusal.mode));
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

std::optional<std::string> JournalLocks::heldForMove(const std::filesystem::path& journal, Move move) {
    const std::lock_guard lock(runsLock());
    std::optional<std::string> identity;
    const std::filesystem::path key = journal.lexically_normal();
    for (JournalLocks* run : runs()) {
        const std::lock_guard held(run->mutex_);
        if (!run->held_.contains(key)) continue;
        Refusal refusal;
        const Held* now = run->heldFor(key, &refusal);
        if (!now) throw MoveRefused(moveSentence(key, problemOf(refusal.error, refusal.mode), move));
        identity = now->identity;
    }
    return identity;
}

} // namespace shrinkwell
