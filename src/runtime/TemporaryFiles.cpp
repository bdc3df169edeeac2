#include "runtime/TemporaryFiles.h"

#include "runtime/MadePaths.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

constexpr std::string_view prefix = ".Shrinkwell-";
constexpr std::string_view writeSuffix = ".tmp";
constexpr std::string_view copySuffix = ".copy";
constexpr std::string_view movieSuffix = ".partial";

// Judged by the change time, which every write, rename and change of attributes moves to now and
// which nobody can set back: a copy takes its source's modification time, so that time could make a
// temporary written a moment ago look old. A time the clock cannot hold counts as not old enough.
bool oldEnough(const struct stat& st, Seconds minimumAge) {
    auto changed = dateFromUnixTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    return changed && Clock::now() - *changed >= minimumAge;
}

// Removes one leftover; the bytes freed, or nothing when it is in use, too young or gone.
std::optional<std::uintmax_t> removeFileIfLeftover(const fs::path& file, Seconds minimumAge) {
    struct stat before{};
    if (::lstat(file.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || !oldEnough(before, minimumAge))
        return std::nullopt;
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return std::nullopt;
    // A writer's lock makes this fail; so does any doubt (a file system without locks).
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    struct stat held{};
    if (::fstat(fd.get(), &held) != 0 || held.st_ino != before.st_ino || held.st_dev != before.st_dev ||
        !oldEnough(held, minimumAge))
        return std::nullopt;
    if (::unlink(file.c_str()) != 0) return std::nullopt;
    return static_cast<std::uintmax_t>(held.st_size);
}

// Removes one scratch folder a kill left: the bytes freed, or nothing when a job holds it, it is too
// young, it is a link or it is gone.
std::optional<std::uintmax_t> removeLeftoverFolder(const fs::path& folder, Seconds minimumAge) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat held{};
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.get(), &held) != 0 ||
        !oldEnough(held, minimumAge))
        return std::nullopt;
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) bytes += it->file_size(ec);
    if (fs::remove_all(folder, ec) == static_cast<std::uintmax_t>(-1) || ec) return std::nullopt;
    return bytes;
}

} // namespace

fs::path TemporaryFiles::beside(const fs::path& target, Kind kind) {
    const std::string_view suffix = kind == Kind::write ? writeSuffix : kind == Kind::copy ? copySuffix : movieSuffix;
    fs::path temporary = target.parent_path() / (std::string(prefix) + makeUuid() + std::string(suffix));
    MadePaths::noteMade(temporary, MadePaths::Kind::file);
    return temporary;
}

bool TemporaryFiles::isTemporaryName(std::string_view name) {
    if (!name.starts_with(prefix)) return false;
    std::string_view rest = name.substr(prefix.size());
    if (rest.size() < uuidTextLength || !isUuid(rest.substr(0, uuidTextLength))) return false;
    rest.remove_prefix(uuidTextLength);
    return rest == writeSuffix || rest == copySuffix || rest == movieSuffix;
}

UniqueFd TemporaryFiles::create(const fs::path& path, mode_t mode) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    // Shared: the lock only has to keep the removal of leftovers away. Without it (a file system
    // without locks) the temporary is still protected by its age.
    if (fd.valid()) ::flock(fd.get(), LOCK_SH | LOCK_NB);
    return fd;
}

UniqueFd TemporaryFiles::hold(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) ::flock(fd.get(), LOCK_SH | LOCK_NB);
    return fd;
}

bool TemporaryFiles::isHeld(const fs::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return !fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
}

bool TemporaryFiles::removeIfLeftover(const BeneathFolder::Item& item, Seconds minimumAge) {
    const UniqueFd fd = BeneathFolder::open(item, O_RDONLY | O_NONBLOCK | (item.isFolder() ? O_DIRECTORY : 0));
    struct stat held{};
    // A writer's or a job's lock makes this fail; so does any doubt (a file system without locks).
    return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && ::fstat(fd.get(), &held) == 0 &&
           held.st_ino == item.info.stx_ino && oldEnough(held, minimumAge) && BeneathFolder::remove(item);
}

TemporaryFiles::Removed TemporaryFiles::removeLeftovers(const fs::path& folder, const Sweep& sweep) {
    Removed removed;
    // True when the entry was a scratch folder, which is never walked into.
    auto consider = [&](const fs::directory_entry& entry) {
        const std::string name = entry.path().filename().native();
        std::error_code ec;
        std::optional<std::uintmax_t> bytes;
        const bool scratch = ScratchFolder::isLeftoverName(name) && entry.is_directory(ec) && !entry.is_symlink(ec);
        if (scratch) bytes = removeLeftoverFolder(entry.path(), sweep.minimumAge);
        else if (isTemporaryName(name)) bytes = removeFileIfLeftover(entry.path(), sweep.minimumAge);
        if (bytes) {
            removed.files += 1;
            removed.bytes += *bytes;
        }
        return scratch;
    };
    std::error_code ec;
    if (sweep.depth == Depth::folder) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end && !sweep.stop.stop_requested(); it.increment(ec))
            consider(*it);
    } else {
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end && !sweep.stop.stop_requested(); it.increment(ec))
            if (consider(*it)) it.disable_recursion_pending();
    }
    return removed;
}

} // namespace shrinkwell
