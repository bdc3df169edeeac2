/*
 * Brings a setting's value into its accepted range or, where no sensible value exists, returns
 * none. The int and Seconds overloads go through the 64-bit one, so whole numbers share one set of
 * rules; doubles have their own.
 */
#include "model/settings/SettingRule.h"

#include "runtime/Text.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

std::optional<double> NumberRange::admit(double value) const {
    // Must come before the clamp: NaN compares false with both bounds and would pass through it
    // unchanged.
    if (!std::isfinite(value)) return std::nullopt;
    if (excludesLow && value <= low) return std::nullopt;
    value = std::clamp(value, low, high);
    if (even) value = 2 * std::floor(value / 2);
    return value;
}

std::optional<std::int64_t> NumberRange::admit(std::int64_t value) const {
    // Whole-number bounds: an excluded low starts one above it.
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // Fractional bounds round inwards, so a low of 2.5 becomes 3 and a high of 7.5 becomes 7.
    const std::int64_t min = std::isfinite(low) ? static_cast<std::int64_t>(std::ceil(low)) + (excludesLow ? 1 : 0) : lowest;
    const std::int64_t max = std::isfinite(high) ? static_cast<std::int64_t>(std::floor(high)) : highest;
    value = std::clamp(value, min, max);
    // An odd value at an odd minimum goes up instead: with a low of 3, 3 becomes 4, not 2.
    if (even && value % 2 != 0) value = value - 1 >= min ? value - 1 : value + 1;
    return value;
}

std::optional<int> NumberRange::admit(int value) const {
    auto admitted = admit(static_cast<std::int64_t>(value));
    if (!admitted) return std::nullopt;
    // The range may lie beyond int, so the 64-bit result is clamped before it is narrowed.
    return static_cast<int>(std::clamp<std::int64_t>(*admitted, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

std::optional<Seconds> NumberRange::admit(Seconds value) const {
    auto admitted = admit(value.count());
    if (!admitted) return std::nullopt;
    return Seconds(*admitted);
}

std::string NonBlankText::admit(const std::string& value, const std::string& fallback) {
    std::string trimmed = trimmedWhitespace(value);
    return trimmed.empty() ? fallback : trimmed;
}

} // namespace shrinkwell
