#include "runtime/BeneathFolder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

constexpr unsigned beneathMask = STATX_TYPE | STATX_INO | STATX_NLINK | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME;

bool sameDisk(const struct statx& a, const struct statx& b) {
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor;
}

bool sameItem(const struct statx& a, const struct statx& b) { return sameDisk(a, b) && a.stx_ino == b.stx_ino; }

int statxAt(int folder, const char* name, int flags, struct statx& info) {
    return ::statx(folder, name, flags | AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, beneathMask, &info);
}

// The folders below `folder` reached by `relative` without following a link, leaving the folder
// or crossing onto another disk. Older kernels lack the call (ENOSYS): then nothing is reached.
UniqueFd openBeneath(int folder, const std::string& relative) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
    return UniqueFd(static_cast<int>(::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how)));
}

// The names in the open folder `fd`; none when it cannot be listed.
std::optional<std::vector<std::string>> namesIn(int fd) {
    UniqueFd listing = UniqueFd::duplicateOf(fd);
    DIR* dir = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
    if (!dir) return std::nullopt;
    listing.release(); // the listing owns it now
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

UniqueFd openFolderAt(int fd, const std::string& name) {
    return UniqueFd(::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Whether `test` holds for everything in the open folder `fd`, without following a link or leaving `disk`.
bool allIn(int fd, const struct statx& disk, const std::function<bool(const struct statx&)>& test) {
    const auto names = namesIn(fd);
    if (!names) return false;
    for (const auto& name : *names) {
        struct statx info{};
        if (statxAt(fd, name.c_str(), 0, info) != 0 || !test(info)) return false;
        if (!S_ISDIR(info.stx_mode)) continue;
        const UniqueFd inner = openFolderAt(fd, name);
        if (!sameDisk(info, disk) || !inner.valid() || !allIn(inner.get(), disk, test)) return false;
    }
    return true;
}

// Empties the open folder `fd` without following a link or leaving `disk`; whether it is empty.
bool removeContents(int fd, const struct statx& disk) {
    const auto names = namesIn(fd);
    if (!names) return false;
    bool empty = true;
    for (const auto& name : *names) {
        struct statx info{};
        if (statxAt(fd, name.c_str(), 0, info) != 0) {
            empty = false;
            continue;
        }
        if (S_ISDIR(info.stx_mode)) {
            const UniqueFd inner = openFolderAt(fd, name);
            if (!sameDisk(info, disk) || !inner.valid() || !removeContents(inner.get(), disk) ||
                ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                empty = false;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            empty = false;
        }
    }
    return empty;
}

} // namespace

BeneathFolder::BeneathFolder(const fs::path& folder)
    : folder_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), path_(folder.lexically_normal()) {
    if (!path_.has_filename() && path_.has_relative_path()) path_ = path_.parent_path();
}

BeneathFolder::Reach BeneathFolder::find(const fs::path& path, Item& item) const {
    if (!path.is_absolute() || !path_.is_absolute()) return Reach::refused;
    auto at = path.begin();
    for (const auto& part : path_)
        if (at == path.end() || *at++ != part) return Reach::refused;
    std::vector<std::string> parts;
    for (; at != path.end(); ++at) {
        const std::string& part = at->native();
        if (part.empty() || part == "." || part == "..") return Reach::refused;
        parts.push_back(part);
    }
    if (parts.empty()) return Reach::refused; // the folder itself is never one of its items
    if (!folder_.valid()) return Reach::gone;
    std::string relative = ".";
    for (size_t i = 0; i + 1 < parts.size(); ++i) relative += "/" + parts[i];
    item.parent = openBeneath(folder_.get(), relative);
    if (!item.parent.valid())
        return errno == ENOENT || errno == ENOTDIR ? Reach::gone
               : errno == ELOOP || errno == EXDEV  ? Reach::refused
                                                   : Reach::unsure;
    item.name = parts.back();
    struct statx parent{};
    if (statxAt(item.parent.get(), "", AT_EMPTY_PATH, parent) != 0) return Reach::unsure;
    if (statxAt(item.parent.get(), item.name.c_str(), 0, item.info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Reach::gone : Reach::unsure;
    // A folder mounted there belongs to another disk; a file with another name elsewhere is
    // reachable from outside the folder, so it is no work item.
    if (!sameDisk(item.info, parent) || (item.isFile() && item.info.stx_nlink > 1)) return Reach::refused;
    return Reach::found;
}

UniqueFd BeneathFolder::open(const Item& item, int flags) {
    return UniqueFd(::openat(item.parent.get(), item.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
}

bool BeneathFolder::remove(const Item& item) {
    struct statx now{};
    if (statxAt(item.parent.get(), item.name.c_str(), 0, now) != 0) return errno == ENOENT;
    if (!sameItem(now, item.info)) return false; // something else took the name meanwhile
    if (!S_ISDIR(now.stx_mode)) return ::unlinkat(item.parent.get(), item.name.c_str(), 0) == 0;
    const UniqueFd folder = open(item, O_RDONLY | O_DIRECTORY);
    return folder.valid() && removeContents(folder.get(), now) &&
           ::unlinkat(item.parent.get(), item.name.c_str(), AT_REMOVEDIR) == 0;
}

bool BeneathFolder::holdsOnly(const Item& folder, const std::function<bool(const struct statx&)>& test) {
    const UniqueFd open = BeneathFolder::open(folder, O_RDONLY | O_DIRECTORY);
    return folder.isFolder() && open.valid() && allIn(open.get(), folder.info, test);
}

} // namespace shrinkwell
