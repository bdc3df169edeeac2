/*
 * Converts between clock time points and the forms dates are stored in: Unix seconds, seconds
 * since 2001, ISO 8601 text and calendar fields. Conversions into a time point pass through
 * dateFromUnixSeconds, which holds the range check, and add any fraction afterwards. parseIso8601
 * checks the layout, has fromUtc turn the fields into a time point, then applies zone and
 * fraction. In the other direction, iso8601 and localOffsetSeconds take their fields from utcTime
 * and localTime, which depend on toTimeT to round down.
 */
#include "runtime/Dates.h"

#include <cmath>
#include <cstdio>

namespace shrinkwell {

namespace {
constexpr long long kReferenceUnix = 978307200; // 2001-01-01T00:00:00Z

// Reads exactly `count` decimal digits at `pos`; when the text is too short or holds anything
// else, it returns false and leaves `out` untouched.
bool digits(std::string_view s, size_t pos, size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// A day inside the clock's range on both sides, so a zone offset or a fraction added later cannot overflow.
constexpr long long kLimitSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count() - 86400;

// Floors instead of truncating, so half a second before 1970 becomes -1 and not 0; dates before
// 1970 thus round the same way as later ones.
time_t toTimeT(TimePoint date) {
    return static_cast<time_t>(std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count());
}

// std::tm counts years from 1900 and months from 0: December 2026 is stored as 126 and 11.
std::tm calendarFields(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}
} // namespace

std::optional<TimePoint> dateFromUnixSeconds(long long seconds) {
    if (seconds > kLimitSeconds || seconds < -kLimitSeconds) return std::nullopt;
    return TimePoint(std::chrono::seconds(seconds));
}

std::optional<TimePoint> dateFromUnixTime(long long seconds, long long nanoseconds) {
    auto date = dateFromUnixSeconds(seconds);
    if (!date) return std::nullopt;
    return *date + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanoseconds));
}

std::optional<TimePoint> dateFromFractionalUnixSeconds(double seconds) {
    // Converting a double too large for long long is undefined, so this coarse bound comes before
    // the cast; dateFromUnixSeconds then applies the clock's real limit.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e11) return std::nullopt;
    using namespace std::chrono;
    // Floor keeps the remainder from being negative: -1.25 splits into -2 and +0.75.
    const double whole = std::floor(seconds);
    auto date = dateFromUnixSeconds(static_cast<long long>(whole));
    if (!date) return std::nullopt;
    return *date + duration_cast<Clock::duration>(duration<double>(seconds - whole));
}

double referenceSeconds(TimePoint date) {
    using namespace std::chrono;
    // Subtract in integer ticks first: doubles cannot hold Unix time to the nanosecond.
    auto sinceReference = date.time_since_epoch() - duration_cast<Clock::duration>(seconds(kReferenceUnix));
    return duration<double>(sinceReference).count();
}

std::optional<TimePoint> dateFromReferenceSeconds(double seconds) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e11) return std::nullopt;
    using namespace std::chrono;
    double whole = std::floor(seconds);
    auto date = dateFromUnixSeconds(kReferenceUnix + static_cast<long long>(whole));
    if (!date) return std::nullopt;
    return *date + duration_cast<Clock::duration>(duration<double>(seconds - whole));
}

std::string iso8601(TimePoint date) {
    std::tm tm = utcTime(date);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::optional<TimePoint> parseIso8601(std::string_view s) {
    int y, mo, d, h, mi, se;
    // The size test must come before the first s[...] access: the operands run left to right, and
    // the fixed positions up to 18 exist only once it has passed.
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != ' ') || !digits(s, 11, 2, h) || s[13] != ':' ||
        !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
        return std::nullopt;
    // Day 31 passes for any month here; fromUtc later refuses one the month lacks, such as April
    // 31.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
    size_t pos = 19;
    std::chrono::nanoseconds fraction{0};
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        // The first digit is worth 100,000,000 ns and each later one a tenth of that, so ".25"
        // gives 250,000,000. After nine digits the scale is 0 and further digits add nothing.
        long long scale = 100000000, ns = 0;
        size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            ns += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
        fraction = std::chrono::nanoseconds(ns);
    }
    long offset = 0;
    if (pos < s.size()) {
        if (s[pos] == 'Z' && pos + 1 == s.size()) {
            ++pos;
        } else if (s[pos] == '+' || s[pos] == '-') {
            int oh, om;
            int sign = s[pos] == '-' ? -1 : 1;
            ++pos;
            if (!digits(s, pos, 2, oh)) return std::nullopt;
            pos += 2;
            if (pos < s.size() && s[pos] == ':') ++pos;
            if (!digits(s, pos, 2, om)) return std::nullopt;
            pos += 2;
            if (oh > 23 || om > 59) return std::nullopt;
            // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
            offset = sign * (oh * 3600L + om * 60L);
        } else {
            return std::nullopt;
        }
    }
    if (pos != s.size()) return std::nullopt;
    auto utc = fromUtc(y, mo, d, h, mi, se);
    if (!utc) return std::nullopt;
    // The offset is seconds east of UTC, so it is subtracted: 12:00 at -05:30 becomes 17:30 UTC.
    return *utc - std::chrono::seconds(offset) + std::chrono::duration_cast<Clock::duration>(fraction);
}

std::tm localTime(TimePoint date) {
    time_t t = toTimeT(date);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::tm utcTime(TimePoint date) {
    time_t t = toTimeT(date);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

long localOffsetSeconds(TimePoint date) { return localTime(date).tm_gmtoff; }

// The sign is taken off first so that the division and remainder work on a positive number: -19800
// splits into 5 hours and 30 minutes, "-05:30". Leftover seconds are dropped.
std::string formatOffset(long secondsEast, bool withColon) {
    char sign = secondsEast < 0 ? '-' : '+';
    long a = std::labs(secondsEast);
    char text[16];
    std::snprintf(text, sizeof text, withColon ? "%c%02ld:%02ld" : "%c%02ld%02ld", sign, a / 3600, (a % 3600) / 60);
    return text;
}

std::optional<TimePoint> fromLocal(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm = calendarFields(year, month, day, hour, minute, second);
    // A negative value makes mktime work out for itself whether daylight saving applies on that
    // date.
    tm.tm_isdst = -1;
    time_t t = std::mktime(&tm);
    if (t == static_cast<time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) return std::nullopt;
    return dateFromUnixSeconds(t);
}

std::optional<TimePoint> fromUtc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm = calendarFields(year, month, day, hour, minute, second);
    time_t t = timegm(&tm);
    // -1 signals failure but is also the true result for 1969-12-31 23:59:59 UTC, so that day is
    // exempt.
    if (t == static_cast<time_t>(-1) && !(year == 1969 && month == 12 && day == 31)) return std::nullopt;
    // timegm normalises out-of-range fields; reject dates like February 30.
    std::tm back{};
    gmtime_r(&t, &back);
    if (back.tm_mday != day || back.tm_mon != month - 1) return std::nullopt;
    return dateFromUnixSeconds(t);
}

} // namespace shrinkwell
