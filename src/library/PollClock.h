#pragma once
// The clock of the bounded polls that wait for the library to show a change it applies late. Tests
// pass a virtual one whose sleeps only advance its time.
#include <chrono>

namespace shrinkwell {

class PollClock {
public:
    using Duration = std::chrono::duration<double>;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;

    virtual ~PollClock() = default;
    virtual TimePoint now() = 0;
    // May return early; the polls treat that as a finished pause.
    virtual void sleep(Duration duration) = 0;

    // The monotonic system clock.
    static PollClock& system();
};

} // namespace shrinkwell
