#pragma once
// The result of one scripting call, how a handler's error number is classified, and the sentence a
// job shows when its fields were not copied.
#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell::PhotosScripting {

struct Outcome {
    enum class Kind { failed, ok, notPermitted, awaitingPermission, photosUnavailable, timedOut, diskFull };

    Kind kind = Kind::ok;
    int code = 0;        // failed only: the handler's error number, 0 for our own failures
    std::string message; // failed: the handler's words; diskFull: the library's sentence

    static Outcome ok() { return {}; }
    static Outcome failed(int code, std::string message) { return {Kind::failed, code, std::move(message)}; }
    static Outcome of(Kind kind) { return {kind, 0, {}}; }
    // The library's disk is full; `sentence` says which library and what to do.
    static Outcome diskFull(std::string sentence) { return {Kind::diskFull, 0, std::move(sentence)}; }

    // No number means no error. A number without a message fails with "unknown error".
    static Outcome classify(std::optional<int> errorNumber, std::optional<std::string> message);
    // `notCopied` followed by what happened and what to do; nothing for ok.
    std::optional<std::string> warning(std::string_view notCopied) const;

    bool isOk() const { return kind == Kind::ok; }
    bool operator==(const Outcome&) const = default;
};

} // namespace shrinkwell::PhotosScripting
