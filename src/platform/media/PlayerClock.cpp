/*
 * Supplies the clock shared by players that bring none of their own, whose waits can last until
 * the due time itself.
 */
#include "platform/media/PlayerClock.h"

namespace shrinkwell::media {

namespace {

class SteadyPlayerClock final : public PlayerClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    TimePoint wakeBy(TimePoint due) const override { return due; }
};

} // namespace

// One instance for the process, made on first use; C++ makes that first call thread-safe.
PlayerClock& PlayerClock::steady() {
    static SteadyPlayerClock clock;
    return clock;
}

} // namespace shrinkwell::media
