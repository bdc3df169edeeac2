#include "platform/photos/WriteLock.h"

#include "platform/photos/LibraryError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace shrinkwell::photos {

namespace {
int openLockFile(const std::filesystem::path& folder) {
    int fd = ::open((folder / "library.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw LibraryError(LibraryError::Kind::changeFailed,
                                   "Could not open the lock of the photo library “" + folder.string() +
                                       "”. Check that you may write to that folder and try again.");
    return fd;
}
} // namespace

WriteLock WriteLock::take(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    int fd = openLockFile(folder);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            throw LibraryError::locked(folder);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WriteLock(fd);
}

std::optional<WriteLock> WriteLock::tryTake(const std::filesystem::path& folder) {
    int fd = ::open((folder / "library.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return WriteLock(fd);
}

WriteLock::WriteLock(WriteLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

WriteLock::~WriteLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

} // namespace shrinkwell::photos
