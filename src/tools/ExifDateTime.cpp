/*
 * Converts between metadata date texts and instants. Parsing reads the wall clock as if it were
 * UTC and then subtracts the zone's offset; formatting adds the offset and breaks the sum into
 * fields as if it were UTC. Comparison works on instants when both texts name a zone, and on
 * leading characters otherwise. A movie's zone is inferred from the gap between its parsed date
 * and a known instant.
 */
#include "tools/ExifDateTime.h"

#include "runtime/Text.h"
#include "runtime/UtcOffset.h"

#include <cmath>
#include <cstdio>
#include <regex>

namespace shrinkwell::ExifDateTime {

namespace {

// The first `count` characters (code points) of UTF-8 text.
std::string_view prefixCharacters(std::string_view text, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) belong to the character before them, so a cut never falls
        // inside one.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == count) return text.substr(0, i);
    }
    return text;
}

std::string_view dropCharacters(std::string_view text, size_t count) {
    return text.substr(prefixCharacters(text, count).size());
}

size_t characterCount(std::string_view text) {
    size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The largest offset a fixed zone can have; beyond it the time is read as UTC.
constexpr long maxZoneOffset = 18 * 3600;

} // namespace

long TimeZone::secondsEast(TimePoint at) const {
    return fixedSecondsEast ? *fixedSecondsEast : localOffsetSeconds(at);
}

std::optional<Parsed> parse(std::string_view input) {
    std::string text(trimmedBlanks(input));
    if (text.empty()) return std::nullopt;
    if (text.back() == 'Z') {
        text.pop_back();
        text += "+00:00";
    }
    static const std::regex pattern(
        R"(^(\d{4}):(\d{2}):(\d{2})[ T](\d{2}):(\d{2}):(\d{2})(?:\.\d+)?([+-][0-9:]+)?$)");
    std::smatch m;
    if (!std::regex_search(text, m, pattern)) return std::nullopt;

    std::tm fields{};
    fields.tm_year = std::stoi(m[1]) - 1900;
    fields.tm_mon = std::stoi(m[2]) - 1;
    fields.tm_mday = std::stoi(m[3]);
    fields.tm_hour = std::stoi(m[4]);
    fields.tm_min = std::stoi(m[5]);
    fields.tm_sec = std::stoi(m[6]);

    long offset = 0;
    bool hasOffset = false;
    if (m[7].matched) {
        // The same reading of a zone as the library's import.
        auto zone = parseUtcOffset(m[7].str());
        if (!zone) return std::nullopt;
        // An offset past 18 hours, such as +19:00, counts as zero, yet the result still reports a
        // zone.
        offset = std::labs(*zone) > maxZoneOffset ? 0 : long(*zone);
        hasOffset = true;
    }
    // Fields outside their ranges roll over (month 13 is January); a year the clock cannot hold
    // (before 1678 or after 2261) is no date rather than a wrapped one.
    time_t wallAsUtc = timegm(&fields);
    // With +02:00 (7200 s), 14:07:09 on the wall becomes 12:07:09 UTC.
    auto date = dateFromUnixSeconds(static_cast<long long>(wallAsUtc) - offset);
    if (!date) return std::nullopt;
    return Parsed{*date, hasOffset};
}

bool matches(std::string_view a, std::string_view b, double tolerance) {
    auto pa = parse(a), pb = parse(b);
    if (pa && pb && pa->hasOffset && pb->hasOffset) {
        double difference = std::chrono::duration<double>(pa->date - pb->date).count();
        return std::fabs(difference) <= tolerance;
    }
    // Also reached when either text does not parse: such texts still match if these characters
    // agree.
    return prefixCharacters(a, 19) == prefixCharacters(b, 19);
}

bool hasTimezone(std::string_view input) {
    std::string_view text = trimmedBlanks(input);
    if (!text.empty() && text.back() == 'Z') return true;
    if (characterCount(text) < 12) return false;
    // The first 11 characters cover the date and its separator, so a hyphen inside the date is not
    // taken for a zone's sign.
    return dropCharacters(text, 11).find_first_of("+-") != std::string_view::npos;
}

std::string localUTCOffset(TimePoint now) {
    return formatOffset(localOffsetSeconds(now));
}

std::string format(TimePoint date, TimeZone zone) {
    long offset = zone.secondsEast(date);
    // Floor rather than truncation: half a second before 1970 belongs to 23:59:59, not to
    // 00:00:00.
    auto seconds = std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count();
    time_t wall = static_cast<time_t>(seconds + offset);
    std::tm fields{};
    gmtime_r(&wall, &fields);
    // The sign is printed on its own, so -12600 splits into 3 hours and 30 minutes and reads
    // -03:30.
    long magnitude = std::labs(offset);
    char text[64];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d%c%02ld:%02ld", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                  offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
    return text;
}

std::optional<TimeZone> photosTimeZone(std::string_view movieDate, TimePoint libraryDate) {
    auto movie = parse(movieDate);
    if (!movie) return std::nullopt;
    double d = std::chrono::duration<double>(movie->date - libraryDate).count();
    // A gap of 7230 s rounds to 8 quarter hours, 30 s off, and gives +02:00; 7290 s is 90 s off
    // and gives no zone. 56 quarters are the 14 hours.
    double q = std::round(d / 900);
    if (std::fabs(d - q * 900) <= 60 && std::fabs(q) <= 56) return TimeZone::fixed(static_cast<long>(q) * 900);
    return std::nullopt;
}

} // namespace shrinkwell::ExifDateTime
