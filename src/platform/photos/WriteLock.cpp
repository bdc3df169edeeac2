/*
 * Takes an exclusive flock on library.lock, either by retrying until a deadline or with a single
 * try, and hands the open descriptor to the WriteLock that then holds it.
 */
#include "platform/photos/WriteLock.h"

#include "platform/photos/LibraryError.h"
#include "runtime/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>

namespace shrinkwell::photos {

namespace {
UniqueFd openLockFile(const std::filesystem::path& folder) {
    // Close-on-exec matters here: a started program that inherited the descriptor would keep the
    // lock after this process closed it.
    return UniqueFd(::open((folder / "library.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
}
} // namespace

WriteLock WriteLock::take(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    UniqueFd fd = openLockFile(folder);
    if (!fd.valid())
        throw LibraryError(LibraryError::Kind::changeFailed,
                           "Could not open the lock of the photo library “" + folder.string() +
                               "”. Check that you may write to that folder and try again.");
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // Only a held lock or an interrupted call is retried, every 20 ms; another error ends the
        // wait at once. A wait of zero gives one try.
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
            throw LibraryError::locked(folder);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WriteLock(std::move(fd));
}

std::optional<WriteLock> WriteLock::tryTake(const std::filesystem::path& folder) {
    UniqueFd fd = openLockFile(folder);
    // An empty result can also mean that the lock file could not be opened.
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
    return WriteLock(std::move(fd));
}

} // namespace shrinkwell::photos
