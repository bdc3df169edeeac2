/*
 * Backs the bounded polls with the steady clock and a real thread sleep, through one shared
 * instance created on first use.
 */
#include "library/PollClock.h"

#include <thread>

namespace shrinkwell {

namespace {
class SystemPollClock final : public PollClock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep(Duration duration) override { std::this_thread::sleep_for(duration); }
};
} // namespace

PollClock& PollClock::system() {
    static SystemPollClock clock;
    return clock;
}

} // namespace shrinkwell
