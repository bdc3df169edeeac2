#pragma once
// The one place where a failed read is allowed to mean "not there".
#include "runtime/Error.h"

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace shrinkwell {

// Runs `read` and returns what it read, or nothing when it failed: a read that throws counts as
// absent. Cancellation is never a failed read: CancelledError always passes through, so a stopped
// job stops instead of carrying on without the value.
template <class Read>
auto readOrAbsent(Read&& read) -> std::optional<std::remove_cvref_t<std::invoke_result_t<Read&>>> {
    try {
        return std::forward<Read>(read)();
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace shrinkwell
