#include "runtime/Cancellation.h"

#include "runtime/Error.h"

#include <condition_variable>
#include <mutex>

namespace shrinkwell {

void checkCancelled(const std::stop_token& token) {
    if (token.stop_requested()) throw CancelledError();
}

bool sleepFor(std::chrono::nanoseconds duration, const std::stop_token& token) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    // wait_for with a stop token wakes on request_stop and returns the predicate's value.
    cv.wait_for(lock, token, duration, [] { return false; });
    return !token.stop_requested();
}

void sleepOrThrow(std::chrono::nanoseconds duration, const std::stop_token& token) {
    if (!sleepFor(duration, token)) throw CancelledError();
}

} // namespace shrinkwell
