#pragma once
// The one place where numbers, sizes, durations, rates, codec tags and dates become the short
// texts the screens show, so a quantity reads the same everywhere. A missing or meaningless value
// gives the em dash "—". Other files add members of their own to this namespace.
#include "runtime/Dates.h"

#include <cstdint>
#include <locale>
#include <optional>
#include <string>

namespace shrinkwell::Format {

// Numbers follow the user's C++ locale (grouping, decimal separator); dates follow ICU's default
// locale and time zone. Both come from the environment unless set here (tests, settings).
void setNumberLocale(std::optional<std::locale> locale);
// An ICU locale id ("en_US") and time-zone id ("UTC"); empty keeps the environment's.
void setDateLocale(const std::string& localeId, const std::string& timeZoneId);

// The integer with the locale's grouping: "1,234" in English.
std::string localeNumber(std::int64_t value);

// The shared byte-count text: decimal units (1 KB = 1,000 bytes), KB, MB or GB only, KB without
// fraction digits, MB with one and GB with two, trailing zeros dropped: "850 KB", "1.2 MB".
std::string byteCount(std::int64_t bytes);

// Counts.
std::string items(std::int64_t count);
std::string files(std::int64_t count);
std::string photos(std::int64_t count);
std::string videos(std::int64_t count);
std::string photosAndVideos(std::int64_t photos, std::int64_t videos);

// Sizes.
std::string bytes(std::optional<std::int64_t> count);      // "—" below 1
std::string savedBytes(std::optional<std::int64_t> count); // "0 B" for nothing saved, "—" below 0
std::string approximateSize(std::int64_t count);           // "1.2 GB", "10 MB", "0 B"
std::string sizeRange(std::int64_t a, std::int64_t b);     // "1.2–3.4 GB", "850 KB – 1.2 MB"
// A short rounded size up to TB: "999 bytes", "1 KB", "45.6 MB", "1.23 MB"; "—" below 1. Rounding
// never moves the unit on, so 999,999 bytes read "1,000 KB".
std::string roundSize(std::int64_t count);

// Times, in seconds.
std::string duration(Seconds length);               // "1:05", "1:00:00"
std::string elapsed(std::optional<Seconds> time);   // "42 s", "2 min 05 s", "1 h 07 min"
std::string remaining(Seconds time);                // "about 5 min left"
// "about a minute", "about 12 min", "about 3 h", "about 2 days"; halves round away from zero.
std::string roughTime(Seconds time);

// Rates, codecs, percentages.
std::string bitrate(double kbps);                      // "850 kbps", "12.4 Mbps"
std::string frameRate(std::optional<double> fps);      // "30", "29.97"
std::string codec(const std::optional<std::string>& tag); // "HEVC", "H.264"
std::string percentRange(double low, double high);     // "30%", "25%–40%"

// Dates.
std::string date(std::optional<TimePoint> date);          // medium date, no time
std::string shortDateTime(std::optional<TimePoint> date); // day, short month, hour and minute
std::string abbreviatedDateTime(std::optional<TimePoint> date); // "Feb 4, 2020, 7:07 PM": the year too
std::string month(TimePoint date);                        // "December 2026"

// The line under a year of photos: "340 photos · 2.1 GB", "120 of 340 photos", "None of 12 photos".
std::string yearDetail(std::int64_t shownCount, std::int64_t shownBytes, std::optional<std::int64_t> total);

} // namespace shrinkwell::Format
