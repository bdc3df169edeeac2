#pragma once
// What a setting accepts, as its row in the settings table states it: any value, a number within a
// range, or text that must not be blank. Setters and the read-back of stored values both go through
// it, so no widget has to clamp.
#include "runtime/Dates.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace shrinkwell {

// The values a number setting takes. A value outside [low, high] is clamped into it; a value that
// cannot be clamped (not finite, or at or below an excluded `low`) is rejected.
struct NumberRange {
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    bool excludesLow = false; // values must lie above `low`
    bool even = false;        // whole numbers only: an odd value goes to the even one below it
    bool operator==(const NumberRange&) const = default;

    static NumberRange between(double low, double high) { return {low, high}; }
    static NumberRange atLeast(double low) { return {.low = low}; }
    static NumberRange above(double low) { return {.low = low, .excludesLow = true}; }
    static NumberRange evenAtLeast(double low) { return {.low = low, .even = true}; }

    std::optional<double> admit(double value) const;
    std::optional<std::int64_t> admit(std::int64_t value) const;
    std::optional<int> admit(int value) const;
    std::optional<Seconds> admit(Seconds value) const;
};

// A setting that takes any value of its type.
struct AnyValue {};

// Text kept without the white space at its ends; blank text stands for the setting's default.
struct NonBlankText {
    static std::string admit(const std::string& value, const std::string& fallback);
};

} // namespace shrinkwell
