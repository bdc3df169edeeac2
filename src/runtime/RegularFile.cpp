/*
 * Opens a file, checks its type on the open descriptor, then reads it into a string under a byte
 * limit. The path overload of read() gets its descriptor from open() and hands it to the other
 * overload, which does the reading. open() reports failure through errno, which read() turns into
 * a FileError.
 */
#include "runtime/RegularFile.h"

#include "runtime/AtomicFile.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::RegularFile {

UniqueFd open(const fs::path& path) {
    // O_NOCTTY keeps a terminal found at this path from becoming the process's controlling one.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return fd;
    struct stat info {};
    // Asked of the descriptor, not the path, so the answer holds for the file actually read even
    // if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return {};
    }
    return fd;
}

namespace {

[[noreturn]] void tooLarge(const fs::path& path, std::uint64_t maxBytes) {
    // Rounded down but at least 1, so a limit of 1000 bytes is not reported as 0 MB.
    const std::uint64_t megabytes = std::max<std::uint64_t>(maxBytes >> 20, 1);
    throw FileError(quotedName(path) + " holds more than " + std::to_string(megabytes) +
                        " MB, far more than such a file ever does, so it was not read. Move it away.",
                    path, EFBIG);
}

} // namespace

std::string read(const fs::path& path, std::uint64_t maxBytes) {
    UniqueFd fd = open(path);
    if (!fd.valid()) {
        // A folder arrives as EISDIR instead and takes the general error below.
        if (errno == EINVAL)
            throw FileError(quotedName(path) + " is not a regular file (it is a pipe, a device or a socket), so it "
                            "cannot be read. Move it away.", path, EINVAL);
        throwFileError("read", path, errno);
    }
    return read(fd, path, maxBytes);
}

std::string read(const UniqueFd& fd, const fs::path& path, std::uint64_t maxBytes) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throwFileError("read", path, errno);
    if (std::uint64_t(info.st_size) > maxBytes) tooLarge(path, maxBytes);
    std::string contents;
    try {
        // The size is only a hint to avoid regrowing; the loop reads until end of file. Inside the
        // try, so a failed allocation here also becomes a FileError.
        contents.reserve(size_t(info.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throwFileError("read", path, errno);
            if (n == 0) return contents;
            // The file may still be growing: the limit holds for what is read, not only for its size.
            if (contents.size() + size_t(n) > maxBytes) tooLarge(path, maxBytes);
            contents.append(buffer, size_t(n));
        }
    } catch (const std::bad_alloc&) {
        throw FileError("There is not enough memory to read " + quotedName(path) + ". Quit other programs and try again.",
                        path, ENOMEM);
    }
}

} // namespace shrinkwell::RegularFile
