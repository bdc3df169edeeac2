#include "runtime/QuitDeadline.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace shrinkwell {

void armQuitDeadline(Seconds limit, int exitCode) {
    std::thread([limit, exitCode] {
        std::this_thread::sleep_for(limit);
        std::fputs("Pressbloom ended before a stopped encode had finished its picture; the job starts over "
                   "at the next launch.\n",
                   stderr);
        // Quick exit: no static destructors, no joins of the threads still busy.
        std::_Exit(exitCode);
    }).detach();
}

} // namespace shrinkwell
