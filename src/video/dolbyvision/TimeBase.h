#pragma once
// A stream's time base: one tick lasts numerator / denominator seconds.
#include <cstdint>
#include <optional>
#include <string_view>

namespace shrinkwell {

struct TimeBase {
    std::int64_t numerator = 1;
    std::int64_t denominator = 1;

    bool operator==(const TimeBase&) const = default;

    // A text such as "1/600"; nothing unless it holds two positive integers around "/".
    static std::optional<TimeBase> parse(std::string_view text);
    double seconds(std::int64_t ticks) const { return double(ticks) * double(numerator) / double(denominator); }
};

} // namespace shrinkwell
