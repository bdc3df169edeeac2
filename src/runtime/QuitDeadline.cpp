#include "runtime/QuitDeadline.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace shrinkwell {

void armQuitDeadline(Seconds limit, int exitCode, std::string line) {
    static std::atomic<bool> armed = false;
    if (armed.exchange(true)) return; // the quit's own deadline stands; a later one would only extend it
    std::thread([limit, exitCode, line = std::move(line)] {
        std::this_thread::sleep_for(limit);
        std::fprintf(stderr, "%s\n", line.c_str());
        // Quick exit: no static destructors, no joins of the threads still busy.
        std::_Exit(exitCode);
    }).detach();
}

} // namespace shrinkwell
