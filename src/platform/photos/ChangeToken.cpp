/*
 * Writes a change token as a fixed prefix, the library's UUID, a slash and a decimal number, and
 * reads back only that form.
 */
#include "platform/photos/ChangeToken.h"

#include "runtime/Uuid.h"

#include <charconv>

namespace shrinkwell::photos {

namespace {
constexpr std::string_view prefix = "shrinkwell-change-token/1/";
}

std::string ChangeToken::bytes() const { return std::string(prefix) + libraryUuid + "/" + std::to_string(sequence); }

std::optional<ChangeToken> ChangeToken::fromBytes(std::string_view bytes) {
    if (bytes.substr(0, prefix.size()) != prefix) return std::nullopt;
    bytes.remove_prefix(prefix.size());
    auto slash = bytes.find('/');
    if (slash == std::string_view::npos || !isUuid(bytes.substr(0, slash))) return std::nullopt;
    ChangeToken token{std::string(bytes.substr(0, slash)), 0};
    auto number = bytes.substr(slash + 1);
    // Parsing stops at the first character that is not a digit, so the end is compared too: "42"
    // passes, "42x" does not. "-1" parses but is refused as negative.
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), token.sequence);
    if (error != std::errc() || end != number.data() + number.size() || number.empty() || token.sequence < 0)
        return std::nullopt;
    return token;
}

} // namespace shrinkwell::photos
