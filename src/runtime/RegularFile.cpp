#include "runtime/RegularFile.h"

#include "runtime/AtomicFile.h"
#include "runtime/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace shrinkwell::RegularFile {

UniqueFd open(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return fd;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return {};
    }
    return fd;
}

std::string read(const fs::path& path) {
    UniqueFd fd = open(path);
    if (!fd.valid()) {
        if (errno == EINVAL)
            throw FileError(quotedName(path) + " is not a regular file (it is a pipe, a device or a socket), so it "
                            "cannot be read. Move it away.", path, EINVAL);
        throwFileError("read", path, errno);
    }
    std::string contents;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throwFileError("read", path, errno);
        if (n == 0) return contents;
        contents.append(buffer, size_t(n));
    }
}

} // namespace shrinkwell::RegularFile
