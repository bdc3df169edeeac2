/*
 * Reads and writes yes-or-no view choices through a store that may be null.
 */
#include "appmodel/settings/ViewPreferences.h"

#include "platform/defaults/UserDefaults.h"

namespace shrinkwell {

bool ViewPreferences::flag(const std::string& key, bool fallback) const {
    // Asking hasValue first tells a stored false from a key that was never set.
    if (!store_ || !store_->hasValue(key)) return fallback;
    return store_->boolean(key);
}

void ViewPreferences::setFlag(const std::string& key, bool value) {
    if (store_) store_->setBool(key, value);
}

} // namespace shrinkwell
