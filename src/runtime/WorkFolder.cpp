#include "runtime/WorkFolder.h"

#include "runtime/Error.h"
#include "runtime/HomeFolder.h"
#include "runtime/MadePaths.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::WorkFolder {

namespace {

[[noreturn]] void refuse(const fs::path& folder, const std::string& why, const std::string& action) {
    throw Error("The work folder “" + folder.string() + "” " + why + ". " + action);
}

} // namespace

fs::path location() { return cacheFolder() / "Shrinkwell" / "work"; }

fs::path ensure() { return ensurePrivate(location()); }

fs::path ensurePrivate(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        refuse(folder, std::string("cannot be created (") + std::strerror(errno) + ")",
               "Check that the folder above it can be written, or free some space.");
    // Opened without following a link, so the checks and the mode change hit this very folder.
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        refuse(folder, "is not a folder of its own (it is a link or a file)",
               "Remove it or move it away, and Pressbloom makes a new one.");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid())
        refuse(folder, "belongs to another user", "Remove it or move it away, and Pressbloom makes a new one.");
    // A folder on a read-only disk, or marked unchangeable, refuses the mode change as well: that is
    // told as what it is rather than as a folder open to others.
    if (::faccessat(fd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        refuse(folder, std::string("cannot be written (") + std::strerror(errno) + ")",
               "Make it writable, or choose another output folder in Settings, then try again.");
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0)
        refuse(folder, "is open to other users and could not be closed to them",
               "Make it private to you (chmod 700) and try again.");
    return folder;
}

fs::path makePrivateIn(const fs::path& parent, const std::string& name) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    // Opened without following a link, so the new folder lands in this very folder.
    const UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        refuse(parent, "is not a folder of its own (it is a link or a file)",
               "Remove it or move it away, or choose another output folder in Settings.");
    MadePaths::noteMade(parent / name, MadePaths::Kind::folder);
    if (::mkdirat(fd.get(), name.c_str(), 0700) != 0)
        refuse(parent, std::string("cannot take a new folder (") + std::strerror(errno) + ")",
               "Make it writable, or choose another output folder in Settings, then try again.");
    return parent / name;
}

} // namespace shrinkwell::WorkFolder
