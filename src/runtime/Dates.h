#pragma once
// Time points, the Seconds duration, and conversions from the clocks files and databases store.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;
// Durations and elapsed times; files store them as plain numbers of seconds.
using Seconds = std::chrono::duration<double>;

// Earlier than every real date: what a missing date sorts as.
inline constexpr TimePoint distantPast = TimePoint::min();

// The time point of whole seconds since 1970, or nullopt outside the clock's range (about
// 1678 to 2261): nanosecond ticks would overflow and silently turn such a date into another one.
std::optional<TimePoint> dateFromUnixSeconds(long long seconds);
// The same for a file's time stamp, seconds and nanoseconds since 1970 (stat, statx).
std::optional<TimePoint> dateFromUnixTime(long long seconds, long long nanoseconds);

// Seconds since 1970 with a fraction, as databases store dates; nullopt for NaN, infinity or a
// date the clock cannot hold.
std::optional<TimePoint> dateFromFractionalUnixSeconds(double seconds);

// Seconds since 2001-01-01 00:00:00 UTC, the form of dates in several state files.
double referenceSeconds(TimePoint date);
// nullopt for NaN, infinity or values outside the representable range.
std::optional<TimePoint> dateFromReferenceSeconds(double seconds);

// "2026-12-12T09:30:00Z": UTC, whole seconds (fractions are dropped, rounding down).
std::string iso8601(TimePoint date);
// Reads "YYYY-MM-DDTHH:MM:SS" with optional fractional seconds and a "Z" or ±HH:MM / ±HHMM zone.
// Text without a zone is read as UTC. nullopt for anything else.
std::optional<TimePoint> parseIso8601(std::string_view text);

// Broken-down time in the local zone and in UTC (localtime_r/gmtime_r; no time-zone database).
std::tm localTime(TimePoint date);
std::tm utcTime(TimePoint date);
// The local zone's offset from UTC at that date, in seconds east (tm_gmtoff), daylight saving included.
long localOffsetSeconds(TimePoint date);
// "+01:00", "-05:30", "+00:00".
std::string formatOffset(long secondsEast, bool withColon = true);
// The time point of a local civil time (mktime), or nullopt when it does not exist.
std::optional<TimePoint> fromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
std::optional<TimePoint> fromUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

} // namespace shrinkwell
