#pragma once
// A value passed to or returned by a scripting handler: a piece of text, or a list of values.
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::PhotosScripting {

struct ScriptValue {
    std::optional<std::string> text; // absent for lists and for a missing value
    std::vector<ScriptValue> items;  // a list's items, counted from 1 by the handlers

    static ScriptValue string(std::string text) { return {std::move(text), {}}; }
    static ScriptValue list(std::vector<ScriptValue> items) { return {std::nullopt, std::move(items)}; }
    static ScriptValue strings(const std::vector<std::string>& texts);
    static ScriptValue boolean(bool value) { return string(value ? "true" : "false"); }

    // Item `index`, counted from 1; absent past the end.
    const ScriptValue* item(std::size_t index) const;

    bool operator==(const ScriptValue&) const = default;
};

// What a handler answers: its value, or the error it raised (either part of which may be missing).
// The error numbers the handlers answer with.
namespace ScriptErrorNumber {
inline constexpr int wrongArguments = -50;
inline constexpr int notRunning = -600;            // the library is not there to answer
inline constexpr int connectionInvalid = -609;
inline constexpr int timedOut = -1712;
inline constexpr int notUnderstood = -1708;        // no such handler
inline constexpr int noSuchObject = -1728;         // no such item
inline constexpr int notPermitted = -1743;
inline constexpr int awaitingPermission = -1744;
inline constexpr int eventFailed = -10000;         // the change was refused
} // namespace ScriptErrorNumber

struct ScriptError {
    std::optional<int> number;
    std::optional<std::string> message;
};

struct ScriptReply {
    std::optional<ScriptError> error;
    ScriptValue value;
};

} // namespace shrinkwell::PhotosScripting
