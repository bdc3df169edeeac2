#pragma once
// The time players start on and keep to: the steady clock, or a virtual one in tests.
#include <chrono>

namespace shrinkwell::media {

class PlayerClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~PlayerClock() = default;
    virtual TimePoint now() const = 0;
    // The real steady time by which a thread waiting for the clock to reach `due` looks again: `due`
    // itself for the steady clock; soon for a clock that a test moves by hand. Any thread.
    virtual TimePoint wakeBy(TimePoint due) const = 0;

    static PlayerClock& steady();
};

} // namespace shrinkwell::media
