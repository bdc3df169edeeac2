#pragma once
// ExifTool's date texts: reading them, and writing dates in a chosen zone.
#include "runtime/Dates.h"

#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell::ExifDateTime {

// "2024:03:05 14:07:09", optionally with a fraction of a second and a zone ("+02:00", "+0200", "Z").
struct Parsed {
    TimePoint date;
    bool hasOffset = false; // whether the text named its zone; without one it is read as UTC
};

// A zone to write dates in: a fixed offset, or the system's local zone (its offset follows the date).
struct TimeZone {
    std::optional<long> fixedSecondsEast; // absent: the local zone

    static TimeZone local() { return {}; }
    static TimeZone fixed(long secondsEast) { return {secondsEast}; }
    long secondsEast(TimePoint at) const;
    bool operator==(const TimeZone&) const = default;
};

std::optional<Parsed> parse(std::string_view text);
// Two dates with zones match within `tolerance` seconds; otherwise their first 19 characters
// (the wall-clock reading) must be equal.
bool matches(std::string_view a, std::string_view b, double tolerance);
bool hasTimezone(std::string_view text);
// The local zone's offset at `now`, as "+02:00" or "-03:30".
std::string localUTCOffset(TimePoint now);
// "2024:03:05 16:07:09+02:00"; UTC is written "+00:00".
std::string format(TimePoint date, TimeZone zone);
// The zone a movie's wall-clock date was written in, from the true instant the library knows:
// their difference rounded to a quarter hour (within a minute), at most 14 hours either way.
std::optional<TimeZone> photosTimeZone(std::string_view movieDate, TimePoint libraryDate);

} // namespace shrinkwell::ExifDateTime
