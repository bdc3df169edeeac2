#pragma once
// The library's write lock: an advisory lock on library.lock that every writer, in any process,
// holds for the whole of one change, so files and rows of a change never interleave with another's.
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

    WriteLock(WriteLock&& other) noexcept;
    WriteLock& operator=(WriteLock&&) = delete;
    ~WriteLock();

private:
    explicit WriteLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace shrinkwell::photos
