#include "jobs/CancellableAwait.h"

#include <pthread.h>

namespace shrinkwell::CancellableAwait {

namespace {
// Never destroyed: a helper whose work ignores its stop may still end while the program exits.
struct Helpers {
    std::mutex lock;
    std::condition_variable ended;
    int running = 0;
};
Helpers& helpers() {
    static auto* all = new Helpers;
    return *all;
}
} // namespace

namespace detail {

void helperStarted() {
    std::lock_guard guard(helpers().lock);
    ++helpers().running;
}

void helperEnded() {
    // Notified under the lock, so no waiter returns while the helper still touches the state.
    std::lock_guard guard(helpers().lock);
    --helpers().running;
    helpers().ended.notify_all();
}

void nameHelperThread() { pthread_setname_np(pthread_self(), "Pressbloom.wait"); }

} // namespace detail

bool waitForHelpers(std::chrono::steady_clock::duration timeout) {
    std::unique_lock guard(helpers().lock);
    return helpers().ended.wait_for(guard, timeout, [] { return helpers().running == 0; });
}

} // namespace shrinkwell::CancellableAwait
