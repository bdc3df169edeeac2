#include "runtime/FreedMemory.h"

#include <malloc.h>

#include <mutex>
#include <system_error>
#include <thread>

namespace shrinkwell {

namespace {

struct Trims {
    std::mutex mutex;
    int holds = 0;
    bool owed = false;
};

Trims& trims() {
    static Trims shared;
    return shared;
}

} // namespace

void returnFreedMemory() {
    Trims& t = trims();
    {
        std::lock_guard lock(t.mutex);
        if (t.holds > 0) {
            t.owed = true;
            return;
        }
    }
    malloc_trim(0);
}

bool trimsHeld() {
    Trims& t = trims();
    std::lock_guard lock(t.mutex);
    return t.holds > 0;
}

TrimHold::TrimHold() {
    Trims& t = trims();
    std::lock_guard lock(t.mutex);
    ++t.holds;
}

TrimHold::~TrimHold() {
    Trims& t = trims();
    std::unique_lock lock(t.mutex);
    if (--t.holds > 0 || !t.owed) return;
    t.owed = false;
    lock.unlock();
    // Not on the holder's thread, which is the one the trim must not hold up. A thread that cannot
    // start leaves the pages to the next trim.
    try {
        std::thread([] { returnFreedMemory(); }).detach();
    } catch (const std::system_error&) {
    }
}

} // namespace shrinkwell
