/*
 * Writes a whole buffer to a descriptor, unless a process-wide atomic holds a nonzero error, which
 * is then returned before a byte is written.
 */
#include "runtime/FileWrites.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace shrinkwell::FileWrites {

namespace {
std::atomic<int> injectedFailure{0};
}

int writeAll(int fd, const void* data, std::size_t size) {
    if (const int error = injectedFailure.load(std::memory_order_relaxed)) return error;
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes += n;
        size -= std::size_t(n);
    }
    return 0;
}

// Keeps the error it replaces, so nested scopes restore the outer one.
ScopedFailure::ScopedFailure(int error) : previous_(injectedFailure.exchange(error)) {}

ScopedFailure::~ScopedFailure() { injectedFailure.store(previous_); }

} // namespace shrinkwell::FileWrites
