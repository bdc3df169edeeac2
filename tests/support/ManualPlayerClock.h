#pragma once
// A player clock that stands still until the test moves it, for players driven by a real event loop:
// what they show then depends on the time the test set, not on how fast the machine runs.
#include "platform/media/PlayerClock.h"

#include <atomic>

namespace shrinkwell::test {

class ManualPlayerClock final : public media::PlayerClock {
public:
    TimePoint now() const override { return TimePoint(TimePoint::duration(elapsed_.load())); }
    // Players waiting for it look again every millisecond.
    TimePoint wakeBy(TimePoint) const override { return std::chrono::steady_clock::now() + std::chrono::milliseconds(1); }
    void advance(TimePoint::duration by) { elapsed_ += by.count(); }

private:
    std::atomic<TimePoint::duration::rep> elapsed_{0};
};

} // namespace shrinkwell::test
