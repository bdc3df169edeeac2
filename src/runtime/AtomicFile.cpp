/*
 * Writes, copies, moves and sets aside files through a temporary beside the destination, which is
 * filled and synced before it is renamed, so the final name does not show half-written contents. A
 * move within one file system needs no temporary and is a plain rename. Writing replaces an
 * existing target; moving, copying and setting aside go through renameNoReplace, which refuses a
 * taken name. Failures throw with the file's name, after the temporary has been unlinked.
 */
#include "runtime/AtomicFile.h"

#include "runtime/Error.h"
#include "runtime/FileWrites.h"
#include "runtime/MadePaths.h"
#include "runtime/UniqueFd.h"
#include "runtime/Utf8.h"
#include "runtime/TemporaryFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

// Each hint begins with a space because fileErrorReason appends it to a finished sentence.
std::string hintFor(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT: return " Free some disk space and try again.";
    case EACCES:
    case EPERM:
    case EROFS: return " Check that the folder is writable.";
    case ENOENT: return " Check that the folder exists.";
    case EEXIST: return " Choose another name or move the existing file away.";
    default: return "";
    }
}

// Errors name the target the caller asked for, not the temporary behind fd.
void writeAll(int fd, std::string_view data, const fs::path& target) {
    if (const int error = FileWrites::writeAll(fd, data.data(), data.size())) throwFileError("write", target, error);
}

void syncFolder(const fs::path& dir) {
    // A bare file name has an empty parent path, which stands for the current folder; opening ""
    // would fail.
    UniqueFd folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) ::fsync(folder.get()); // best effort: some file systems refuse to sync folders
}

// Returns the error instead of throwing, because callers act on it: moveNoReplace turns to copying
// on EXDEV, and renameAside tries another name on EEXIST.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    // These two say that the file system or the kernel lacks the call or its flag; any other error
    // is a real answer and goes back as it is.
    if (error != EINVAL && error != ENOSYS) return error;
    // File systems without RENAME_NOREPLACE: link() also refuses to replace.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

// A copy beside its destination, locked while it is open so the removal of leftovers passes it by.
struct LockedTemporary {
    fs::path path;
    UniqueFd fd;
};

// Copies the bytes and the mode and modification time of `from` into a new temporary beside `to`,
// synced. Removes the temporary on failure.
LockedTemporary copyToTemporary(const fs::path& from, const fs::path& to) {
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) throwFileError("read", from, errno);
    struct stat st{};
    if (::fstat(in.get(), &st) != 0) throwFileError("read", from, errno);
    // Folders, devices and pipes are all refused here under the one error.
    if (!S_ISREG(st.st_mode)) throwFileError("copy", from, EISDIR);

    fs::path temp = TemporaryFiles::beside(to);
    UniqueFd out = TemporaryFiles::create(temp);
    if (!out.valid()) throwFileError("write", to, errno);
    try {
        std::string buffer(1 << 20, '\0');
        for (;;) {
            ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throwFileError("read", from, errno);
            }
            if (n == 0) break;
            writeAll(out.get(), std::string_view(buffer.data(), static_cast<size_t>(n)), to);
        }
        // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
        if (::fchmod(out.get(), st.st_mode & 07777) != 0) throwFileError("write", to, errno);
        // Set after the last write, since each write would move the modification time on again.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out.get(), times) != 0) throwFileError("write", to, errno);
        if (::fsync(out.get()) != 0) throwFileError("write", to, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    // The descriptor goes along with the path, so the lock lasts until the caller lets go of it.
    return {std::move(temp), std::move(out)};
}

} // namespace

std::string fileErrorReason(int error) { return std::string(": ") + std::strerror(error) + "." + hintFor(error); }

void throwFileError(std::string_view action, const fs::path& path, int error) {
    throw FileError("Could not " + std::string(action) + " " + quotedName(path) + fileErrorReason(error), path, error);
}

namespace {

UniqueFd writeFilled(const fs::path& target, const std::function<void(int fd)>& fill, bool readBack) {
    MadePaths::noteRemade(target); // a work item written anew is born below
    fs::path temp = TemporaryFiles::beside(target);
    // A new file gets this mode; one that exists passes its own on to its replacement.
    mode_t mode = 0644;
    struct stat st{};
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    UniqueFd fd = TemporaryFiles::create(temp);
    if (!fd.valid()) throwFileError("save", target, errno);
    UniqueFd written;
    try {
        if (readBack) {
            // Opened by its name before anything else can take the name, and checked to be the very file.
            written = UniqueFd(::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            struct stat made{}, opened{};
            if (!written.valid() || ::fstat(fd.get(), &made) != 0 || ::fstat(written.get(), &opened) != 0)
                throwFileError("save", target, errno ? errno : EIO);
            // Another device or inode means that the name no longer leads to the file just
            // created.
            if (made.st_dev != opened.st_dev || made.st_ino != opened.st_ino) throwFileError("save", target, EEXIST);
        }
        fill(fd.get());
        if (::fchmod(fd.get(), mode) != 0) throwFileError("save", target, errno);
        // Must come before the rename; otherwise a crash could leave the target's name on a file
        // whose bytes never reached the disk.
        if (::fsync(fd.get()) != 0) throwFileError("save", target, errno);
        if (::rename(temp.c_str(), target.c_str()) != 0) throwFileError("save", target, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    syncFolder(target.parent_path());
    // An open descriptor follows the file through the rename, so with readBack the caller reads
    // exactly what was written, even if the target's name is replaced later.
    return written;
}

} // namespace

void AtomicFile::write(const fs::path& target, std::string_view contents) {
    writeFilled(target, [&](int fd) { writeAll(fd, contents, target); }, false);
}

UniqueFd AtomicFile::writeThrough(const fs::path& target, const std::function<void(int fd)>& fill) {
    return writeFilled(target, fill, true);
}

void AtomicFile::moveNoReplace(const fs::path& from, const fs::path& to,
                               const std::function<void(const fs::path&)>& beforePlacing) {
    // On a move between disks this is called a second time, with the temporary, so the callback
    // must cope with two calls. If it throws, the source is still in place.
    if (beforePlacing) beforePlacing(from);
    int error = renameNoReplace(from, to);
    if (error == 0) return;
    if (error != EXDEV) throwFileError("move", from, error);

    struct stat st{};
    // Spares a long copy when the name is already taken. The rename below still decides, as the
    // name can be taken in the meantime. lstat makes a dangling link count as taken too.
    if (::lstat(to.c_str(), &st) == 0) throwFileError("move", from, EEXIST);
    // `held` is not read again, but it keeps the temporary locked until this function ends.
    auto [temp, held] = copyToTemporary(from, to);
    try {
        // The source goes away next, so only a copy read back equal may take its place.
        if (!filesHaveSameContents(from, temp))
            throw Error("Could not move " + quotedName(from) + ": the copy on the other disk did not read back equal. "
                        "The original was kept; check the destination disk and try again.");
        if (beforePlacing) beforePlacing(temp);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    error = renameNoReplace(temp, to);
    if (error != 0) {
        ::unlink(temp.c_str());
        throwFileError("move", from, error);
    }
    // The new name is synced before the source is unlinked, so that a crash in between does not
    // cost both.
    syncFolder(to.parent_path());
    if (::unlink(from.c_str()) != 0) {
        // A failed move leaves nothing behind: the copy we placed goes again and the source stays.
        // Only this call may remove it, since only this call knows the file is its own.
        int unlinkError = errno;
        ::unlink(to.c_str());
        throwFileError("remove the moved file", from, unlinkError);
    }
}

namespace {

// Renames `moved` to the first free name of `file` followed by `suffix`, "-2", "-3" and so on.
fs::path renameAside(const fs::path& moved, const fs::path& file, std::string_view suffix) {
    constexpr int attempts = 1000;
    for (int n = 1; n <= attempts; ++n) {
        fs::path aside = file;
        // For "list.json" and ".bad" the names tried are "list.json.bad", "list.json.bad-2" and so
        // on up to "-1000".
        aside += std::string(suffix) + (n == 1 ? "" : "-" + std::to_string(n));
        int error = renameNoReplace(moved, aside);
        if (error == 0) {
            syncFolder(aside.parent_path());
            return aside;
        }
        // Only a taken name is worth another try; a full disk or a missing permission would fail
        // for the next name as well.
        if (error != EEXIST) throwFileError("keep aside", file, error);
    }
    throwFileError("keep aside", file, EEXIST);
}

} // namespace

// The file itself gets the new name, so its old name is free afterwards.
fs::path AtomicFile::keepAside(const fs::path& file, std::string_view suffix) { return renameAside(file, file, suffix); }

// Puts new contents under the aside name and leaves `file` as it is; `file` only lends its folder
// and name.
fs::path AtomicFile::writeAside(const fs::path& file, std::string_view suffix, std::string_view contents) {
    const fs::path temp = TemporaryFiles::beside(file);
    UniqueFd fd = TemporaryFiles::create(temp, 0644);
    if (!fd.valid()) throwFileError("keep aside", file, errno);
    try {
        writeAll(fd.get(), contents, file);
        if (::fsync(fd.get()) != 0) throwFileError("keep aside", file, errno);
        // If no name can be had, the throw passes through the handler below, which removes the
        // temporary.
        return renameAside(temp, file, suffix);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

// False also stands for a file that cannot be opened or read or is not a regular one, so only true
// proves anything. moveNoReplace relies on this before it gives up the source.
bool filesHaveSameContents(const fs::path& a, const fs::path& b) {
    UniqueFd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fa.valid() || !fb.valid()) return false;
    struct stat sa{}, sb{};
    if (::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0) return false;
    // Files of different size are told apart here without reading them.
    if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
    // Reads exactly n bytes unless the file ends or fails first.
    auto readFull = [](int fd, char* buffer, size_t n) -> ssize_t {
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(fd, buffer + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return -1;
            if (r == 0) break;
            got += static_cast<size_t>(r);
        }
        return static_cast<ssize_t>(got);
    };
    constexpr size_t block = 1 << 20;
    std::string bufferA(block, '\0'), bufferB(block, '\0');
    for (;;) {
        // Both blocks are filled as far as the files go; single reads may stop short at different
        // points and make equal files look different.
        ssize_t na = readFull(fa.get(), bufferA.data(), block);
        ssize_t nb = readFull(fb.get(), bufferB.data(), block);
        if (na < 0 || nb < 0 || na != nb) return false;
        // Both files ended together with every block equal; two empty files get here in the first
        // round.
        if (na == 0) return true;
        if (std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(na)) != 0) return false;
    }
}

void AtomicFile::copyNoReplace(const fs::path& from, const fs::path& to) {
    struct stat st{};
    // Fails before the copying starts when the name is taken; the rename below catches a name
    // taken since.
    if (::lstat(to.c_str(), &st) == 0) throwFileError("copy to", to, EEXIST);
    auto [temp, held] = copyToTemporary(from, to);
    // The source stays, so unlike a move this does not read the copy back.
    int error = renameNoReplace(temp, to);
    if (error != 0) {
        ::unlink(temp.c_str());
        throwFileError("copy to", to, error);
    }
    syncFolder(to.parent_path());
}

} // namespace shrinkwell
