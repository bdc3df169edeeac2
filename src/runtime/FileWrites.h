#pragma once
// The writes of our own file code, in one place so that tests can make the disk run out of room.
#include <cstddef>

namespace shrinkwell::FileWrites {

// Writes all of `size` bytes to `fd`, again after an interruption or a short write. Returns 0, or
// the errno of the write that failed.
int writeAll(int fd, const void* data, std::size_t size);

// While one lives, every write through writeAll fails with `error` (ENOSPC for a full disk).
// For tests; not for use from several threads at once.
class ScopedFailure {
public:
    explicit ScopedFailure(int error);
    ~ScopedFailure();
    ScopedFailure(const ScopedFailure&) = delete;
    ScopedFailure& operator=(const ScopedFailure&) = delete;

private:
    int previous_;
};

} // namespace shrinkwell::FileWrites
