#pragma once
// Waits for work running on a helper thread, but gives up at once when the waiting job is stopped.
#include "runtime/Error.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <variant>

namespace shrinkwell::CancellableAwait {

namespace detail {
// Counts helpers still running, so quitting and tests can wait for late work to tidy up.
void helperStarted();
void helperEnded();
void nameHelperThread();
} // namespace detail

// Work that may run on after its waiter left: what to do with a value that arrived too late.
// A value the job no longer wants (a file written into its work folder, for example) would
// otherwise stay behind after the job's clean-up has run.
template <class T>
using DiscardLate = std::function<void(T&)>;

// Runs `work` on a helper thread with a stop token of its own and waits for it. Returns its value
// or rethrows its failure unchanged. When `stop` is requested first, asks the work to stop and
// throws CancelledError at once, without waiting for it. Exactly one outcome reaches the caller.
// A value that the work delivers after the caller has left is handed to `discardLate` on the
// helper thread; leave it empty only for values that hold nothing on disk.
template <class T>
T value(std::function<T(std::stop_token)> work, std::stop_token stop, DiscardLate<T> discardLate = {});

// Waits until every helper has finished, late values discarded (at quit, so nothing a helper
// writes outlives the clean-up). Returns false when some still run at the deadline.
bool waitForHelpers(std::chrono::steady_clock::duration timeout);

template <class T>
T value(std::function<T(std::stop_token)> work, std::stop_token stop, DiscardLate<T> discardLate) {
    struct Cancelled {};
    using Outcome = std::variant<T, std::exception_ptr, Cancelled>;
    struct Gate {
        std::mutex lock;
        std::condition_variable resumed;
        std::optional<Outcome> outcome; // set once: the first of value, failure or cancellation
        std::stop_source workStop;
    };
    auto gate = std::make_shared<Gate>();

    // The first outcome wins; a later one is handed back to its sender.
    auto resume = [gate](Outcome outcome) -> std::optional<Outcome> {
        {
            std::lock_guard guard(gate->lock);
            if (gate->outcome) return outcome;
            gate->outcome = std::move(outcome);
        }
        gate->resumed.notify_all();
        return std::nullopt;
    };

    if (stop.stop_requested()) {
        gate->workStop.request_stop();
        throw CancelledError();
    }

    detail::helperStarted();
    try {
        std::thread([gate, resume, work = std::move(work), discardLate = std::move(discardLate)]() mutable {
            detail::nameHelperThread();
            std::optional<Outcome> late;
            std::exception_ptr failure;
            try {
                late = resume(Outcome(std::in_place_index<0>, work(gate->workStop.get_token())));
            } catch (...) {
                failure = std::current_exception();
            }
            // Outside the handler, so the caller alone holds the failure once it is handed over.
            if (failure) resume(Outcome(std::in_place_index<1>, std::move(failure)));
            if (late && discardLate) {
                try {
                    discardLate(std::get<0>(*late));
                } catch (...) {
                    // Tidying up after a job that already ended has nobody left to tell.
                }
            }
            // Everything the helper holds goes before it counts as ended.
            late.reset();
            work = nullptr;
            discardLate = nullptr;
            gate.reset();
            detail::helperEnded();
        }).detach();
    } catch (...) {
        detail::helperEnded();
        throw;
    }

    // The outcome first: a work told to stop first could end with its value before the
    // cancellation is set, and the caller that stopped would get the value.
    std::stop_callback onStop(stop, [gate, resume] {
        resume(Outcome(std::in_place_index<2>, Cancelled{}));
        gate->workStop.request_stop();
    });
    std::unique_lock guard(gate->lock);
    gate->resumed.wait(guard, [&] { return gate->outcome.has_value(); });
    Outcome outcome = std::move(*gate->outcome);
    guard.unlock();
    if (auto* failure = std::get_if<1>(&outcome)) std::rethrow_exception(*failure);
    if (std::holds_alternative<Cancelled>(outcome)) throw CancelledError();
    return std::move(std::get<0>(outcome));
}

} // namespace shrinkwell::CancellableAwait
