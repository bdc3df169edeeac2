/*
 * Remembers under its key whether a group is open, and treats a group without a key, store or
 * saved value as open.
 */
#include "appmodel/main/SidebarGroups.h"

#include "platform/defaults/UserDefaults.h"

namespace shrinkwell {

bool SidebarGroups::isExpanded(std::string_view key) const {
    const bool stored = !key.empty() && defaults_ && defaults_->hasValue(key);
    return stored ? defaults_->boolean(key) : true;
}

void SidebarGroups::setExpanded(std::string_view key, bool expanded) {
    if (defaults_ && !key.empty()) defaults_->setBool(key, expanded);
}

} // namespace shrinkwell
