/*
 * Refuses a scheduled check while isEncoding returns true; an empty isEncoding refuses nothing.
 */
#include "appmodel/AppUpdater.h"

namespace shrinkwell {

std::optional<std::string> AppUpdater::refusal(CheckKind kind) const {
    if (kind == CheckKind::scheduled && isEncoding && isEncoding()) return "Encoding is in progress";
    return std::nullopt;
}

} // namespace shrinkwell
