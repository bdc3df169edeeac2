/*
 * Turns a handler's error number into a kind of outcome, and an outcome into the sentence shown to
 * the user. Numbers with advice of their own become a kind without code or message; the others
 * keep both, so that the sentence can quote them.
 */
#include "library/scripting/Outcome.h"

#include "library/scripting/ScriptValue.h"

namespace shrinkwell::PhotosScripting {

Outcome Outcome::classify(std::optional<int> errorNumber, std::optional<std::string> message) {
    // A message without a number is ok here too; `call` turns that case into a failure.
    if (!errorNumber) return ok();
    using namespace ScriptErrorNumber;
    switch (*errorNumber) {
    case awaitingPermission: return of(Kind::awaitingPermission);
    case notPermitted: return of(Kind::notPermitted);
    case timedOut: return of(Kind::timedOut);
    // -600 and -609 lead to the same advice, so they share a kind and the number is dropped.
    case notRunning:
    case connectionInvalid: return of(Kind::photosUnavailable);
    default: return failed(*errorNumber, message ? std::move(*message) : "unknown error");
    }
}

std::optional<std::string> Outcome::warning(std::string_view notCopied) const {
    std::string suffix;
    switch (kind) {
    case Kind::ok: return std::nullopt;
    case Kind::notPermitted:
        suffix = ": allow Pressbloom to control Photos in System Settings > Privacy & Security > Automation, then use "
                 "“Copy Titles and Captions Again”.";
        break;
    case Kind::awaitingPermission:
        suffix = ": the system is still waiting for you to allow Pressbloom to control Photos. Answer the prompt, then use "
                 "“Copy Titles and Captions Again”.";
        break;
    case Kind::photosUnavailable: suffix = ": the library could not be reached. Open the library and use “Copy Titles and Captions Again”."; break;
    case Kind::timedOut: suffix = ": the library did not respond in time. Use “Copy Titles and Captions Again”."; break;
    case Kind::diskFull: suffix = ": " + message + " Then use “Copy Titles and Captions Again”."; break;
    case Kind::failed:
        // Code -50 with the message "bad" reads: the library reported “bad” (-50).
        suffix = ": the library reported “" + message + "” (" + std::to_string(code) + "). Use “Copy Titles and Captions Again”.";
        break;
    }
    return std::string(notCopied) + suffix;
}

} // namespace shrinkwell::PhotosScripting
