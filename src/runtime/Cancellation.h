#pragma once
// Checks and sleeps that end when a stop token is requested.
#include <chrono>
#include <stop_token>

namespace shrinkwell {

// Throws CancelledError when stop has been requested on the token.
void checkCancelled(const std::stop_token& token);

// Sleeps for the duration or until stop is requested. Returns false when woken by a stop.
bool sleepFor(std::chrono::nanoseconds duration, const std::stop_token& token);

// Like sleepFor, but throws CancelledError when woken by a stop.
void sleepOrThrow(std::chrono::nanoseconds duration, const std::stop_token& token);

} // namespace shrinkwell
