/*
 * Checks the sign, the digits and the exact length before computing, so a partly valid text gives
 * nothing rather than a wrong offset.
 */
#include "runtime/UtcOffset.h"

#include <cstddef>

namespace shrinkwell {

std::optional<std::int64_t> parseUtcOffset(std::string_view text) {
    auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    auto digits = [&](std::size_t at) -> std::optional<int> {
        if (!digit(at) || !digit(at + 1)) return std::nullopt;
        return (text[at] - '0') * 10 + (text[at + 1] - '0');
    };
    if (text.empty() || (text[0] != '+' && text[0] != '-')) return std::nullopt;
    const auto hours = digits(1);
    // Minutes start after the colon if there is one: at 4 in "+05:30", at 3 in "+0530".
    const std::size_t minutesAt = text.size() > 3 && text[3] == ':' ? 4 : 3;
    const auto minutes = text.size() == 3 ? std::optional<int>(0) : digits(minutesAt);
    if (!hours || !minutes || (text.size() != 3 && text.size() != minutesAt + 2)) return std::nullopt;
    if (*hours > 23 || *minutes > 59) return std::nullopt;
    // "-0330" gives 3 * 3600 + 30 * 60 = 12600, negated below to -12600.
    const std::int64_t seconds = *hours * 3600 + *minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

} // namespace shrinkwell
