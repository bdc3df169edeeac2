/*
 * Formats doubles with std::to_chars, which ignores the locale, after handling non-finite values
 * by hand. Percentages build on the fixed format or on the checked integer conversions.
 */
#include "runtime/Numbers.h"

#include <charconv>

namespace shrinkwell {

std::string shortestDecimal(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    // 24 comes out as "24" and gains ".0", while "29.97" and exponent forms such as "1e+30" stay
    // as they are.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string fixedDecimal(double value, int digits) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[400]; // the longest double in fixed notation has 309 integer digits
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    // Text that does not fit the buffer gives an empty string.
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string percentText(double fraction, PercentRounding rounding) {
    const double percent = fraction * 100;
    // A fraction of 0.125 is 12.5 percent: "12%" to nearest, "13%" away from zero, "12%" toward
    // zero.
    switch (rounding) {
    case PercentRounding::nearest: return fixedDecimal(percent, 0) + "%";
    case PercentRounding::halfAwayFromZero: return std::to_string(roundedInt64(percent).value_or(0)) + "%";
    case PercentRounding::towardZero: return std::to_string(truncatedInt64(percent).value_or(0)) + "%";
    }
    return fixedDecimal(percent, 0) + "%";
}

} // namespace shrinkwell
