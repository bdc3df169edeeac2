#include "runtime/QuitDeadline.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace shrinkwell {

void armQuitDeadline(Seconds limit, int exitCode, std::string line, std::function<void()> lastAct) {
    static std::atomic<bool> armed = false;
    if (armed.exchange(true)) return; // the quit's own deadline stands; a later one would only extend it
    std::thread([limit, exitCode, line = std::move(line) + "\n", lastAct = std::move(lastAct)] {
        std::this_thread::sleep_for(limit);
        // Straight to the descriptor: a thread stuck inside stdio may hold its lock.
        [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
        if (lastAct) lastAct();
        // Quick exit: no static destructors, no joins of the threads still busy.
        std::_Exit(exitCode);
    }).detach();
}

} // namespace shrinkwell
