#pragma once
// The update wrapper. Debian updates the application, so no update feed is named and no updater is
// ever set up: checks are never offered, automatic checks read false, and the permission question
// still refuses a background check while a job encodes.
#include "runtime/Signal.h"

#include <functional>
#include <optional>
#include <string>

namespace shrinkwell {

class AppUpdater {
public:
    enum class CheckKind { userInitiated, scheduled, informationOnly };

    // Never true without an updater.
    bool canCheckForUpdates() const { return false; }
    Signal<> canCheckForUpdatesChanged;

    // Asked before a background check; the model makes it "the queue has a current job".
    std::function<bool()> isEncoding = [] { return false; };

    bool checksAutomatically() const { return false; }
    // Announces the change; there is no updater to store it in.
    void setChecksAutomatically(bool) { willChange.emit(); }
    Signal<> willChange;

    // The refusal of a check, or none when it may go ahead: only a background check is refused,
    // while a job encodes.
    std::optional<std::string> refusal(CheckKind kind) const;
    static constexpr const char* errorDomain = "Shrinkwell.AppUpdater";
    static constexpr int encodingErrorCode = 1;
};

} // namespace shrinkwell
