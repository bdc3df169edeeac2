#pragma once
// A player clock that reads the manual main queue's virtual time: advancing the queue moves the
// players and their ticks together, and players waiting for it look again every millisecond.
#include "platform/media/PlayerClock.h"
#include "runtime/MainQueue.h"

namespace shrinkwell::test {

class VirtualPlayerClock final : public media::PlayerClock {
public:
    explicit VirtualPlayerClock(ManualMainQueue& main) : main_(main) {}
    TimePoint now() const override { return TimePoint(main_.now()); }
    TimePoint wakeBy(TimePoint) const override { return std::chrono::steady_clock::now() + std::chrono::milliseconds(1); }

private:
    ManualMainQueue& main_;
};

} // namespace shrinkwell::test
