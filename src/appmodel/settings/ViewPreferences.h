#pragma once
// The views' own remembered choices in the user-defaults store (a section shown expanded, ...), beside
// the settings the work reads. A small value over the store, which outlives every view; without a
// store nothing is remembered and every choice starts as its view's default.
#include <string>

namespace shrinkwell {

class UserDefaults;

class ViewPreferences {
public:
    explicit ViewPreferences(UserDefaults* store = nullptr) : store_(store) {}

    // The stored choice under `key`; `fallback` while none is stored.
    bool flag(const std::string& key, bool fallback) const;
    void setFlag(const std::string& key, bool value);

private:
    UserDefaults* store_;
};

} // namespace shrinkwell
