#pragma once
// Reads the zone offsets that cameras and phones write beside their dates.
#include <cstdint>
#include <optional>
#include <string_view>

namespace shrinkwell {

// A zone offset "±HH:MM", "±HHMM" or "±HH" in seconds east; nothing for anything else (minutes past
// 59, hours past 23, trailing text), so "+0100" can never be read as a hundred hours.
std::optional<std::int64_t> parseUtcOffset(std::string_view text);

} // namespace shrinkwell
