#pragma once
// Safe conversions between doubles, integers and decimal text.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell {

// Converting NaN, infinity or an out-of-range double to an integer is undefined behaviour;
// these give nothing instead, so a broken probe or a division by zero reads as "unknown".
inline std::optional<std::int64_t> roundedInt64(double value) {
    // 2^63 is exactly representable; everything strictly inside (-2^63, 2^63) fits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value)) return std::nullopt;
    double r = std::round(value); // halves away from zero
    if (r >= limit || r < -limit) return std::nullopt;
    return static_cast<std::int64_t>(r);
}

inline std::optional<int> roundedInt(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double r = std::round(value);
    if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min()) return std::nullopt;
    return static_cast<int>(r);
}

// The integer part, dropping the fraction toward zero.
inline std::optional<std::int64_t> truncatedInt64(double value) {
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value)) return std::nullopt;
    double t = std::trunc(value);
    if (t >= limit || t < -limit) return std::nullopt;
    return static_cast<std::int64_t>(t);
}

// A whole text read as a decimal integer (an optional leading "-", no spaces); nothing otherwise.
inline std::optional<std::int64_t> parsedInt64(std::string_view text) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The shortest decimal text that reads back as the same double, always with a fractional part
// ("24.0", "29.97"). Non-finite values are written "nan", "inf" or "-inf".
std::string shortestDecimal(double value);

// The value rounded to exactly `digits` fraction digits ("29.97", "12.4", "30" for none), always
// with a full stop: printf follows the process locale, which a desktop application sets to the
// user's ("29,97" in German). Non-finite values are written "nan", "inf" or "-inf".
std::string fixedDecimal(double value, int digits);

// How a share becomes a whole percentage: to the nearest (halves to even, as printf rounds), halves
// away from zero, or dropping the fraction (a download's progress never shows 100% too early).
enum class PercentRounding { nearest, halfAwayFromZero, towardZero };

// A share as a whole percentage with its sign: 0.423 gives "42%", 1.5 "150%". Callers clamp where a
// share outside 0…1 means nothing. With the two integer roundings, a non-finite share reads "0%".
std::string percentText(double fraction, PercentRounding rounding = PercentRounding::nearest);

} // namespace shrinkwell
