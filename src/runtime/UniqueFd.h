#pragma once
// An owned file descriptor that closes itself.
#include <utility>

namespace shrinkwell {

// Owns one file descriptor and closes it once, when it goes out of scope or is reset. Moves, never
// copies. A failing close is ignored: the owners either only read or have synced what they wrote.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    // False for a failed open (-1) and after release or reset.
    bool valid() const noexcept { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes the descriptor held, if any, and takes `fd`.
    void reset(int fd = -1) noexcept;
    // Another descriptor of the open file `fd`, closed on exec as every descriptor of the program is,
    // so a child started meanwhile never inherits it; invalid when the call fails.
    static UniqueFd duplicateOf(int fd) noexcept;

private:
    int fd_ = -1;
};

} // namespace shrinkwell
