#pragma once
// The library's write lock: an advisory lock on library.lock that every writer, in any process,
// holds for the whole of one change, so files and rows of a change never interleave with another's.
#include "runtime/UniqueFd.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace shrinkwell::photos {

class WriteLock {
public:
    // Waits up to `wait` for the lock; throws LibraryError (locked) when it stays taken.
    static WriteLock take(const std::filesystem::path& folder, std::chrono::milliseconds wait);
    // The lock when it is free right now.
    static std::optional<WriteLock> tryTake(const std::filesystem::path& folder);

    WriteLock(WriteLock&&) noexcept = default;
    WriteLock& operator=(WriteLock&&) = delete;

private:
    explicit WriteLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_; // closing releases the lock
};

} // namespace shrinkwell::photos
