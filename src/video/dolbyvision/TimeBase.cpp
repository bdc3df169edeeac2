/*
 * Turns a fraction text into a TimeBase by splitting it at slashes and accepting exactly two
 * positive integers.
 */
#include "video/dolbyvision/TimeBase.h"

#include "runtime/Numbers.h"

#include <string>
#include <vector>

namespace shrinkwell {

namespace {

// Refusing zero keeps TimeBase::seconds from dividing by it.
std::optional<std::int64_t> positive(std::string_view text) {
    auto value = parsedInt64(text);
    return value && *value > 0 ? value : std::nullopt;
}

} // namespace

std::optional<TimeBase> TimeBase::parse(std::string_view text) {
    std::vector<std::string_view> pieces;
    // Empty pieces are dropped: "1/600" and "/1/600/" both give 1 and 600, while "1/600/2" gives
    // three pieces and is refused.
    for (std::size_t start = 0; start <= text.size();) {
        auto slash = std::min(text.find('/', start), text.size());
        if (slash > start) pieces.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    if (pieces.size() != 2) return std::nullopt;
    auto numerator = positive(pieces[0]);
    auto denominator = positive(pieces[1]);
    if (!numerator || !denominator) return std::nullopt;
    return TimeBase{*numerator, *denominator};
}

} // namespace shrinkwell
