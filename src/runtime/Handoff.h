#pragma once
// Hands one value from one thread to another.
#include <mutex>
#include <optional>
#include <utility>

namespace shrinkwell {

// A box that hands one value from one thread to another: made full, emptied by the first take().
template <typename T>
class Handoff {
public:
    explicit Handoff(T value) : value_(std::move(value)) {}

    std::optional<T> take() {
        std::lock_guard guard(lock_);
        std::optional<T> taken = std::move(value_);
        value_.reset();
        return taken;
    }

private:
    std::mutex lock_;
    std::optional<T> value_;
};

} // namespace shrinkwell
