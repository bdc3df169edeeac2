#include "model/media/Format.h"

#include "runtime/Numbers.h"
#include "runtime/Text.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

namespace shrinkwell::Format {

namespace {

const char* const kDash = "\u2014";

std::mutex& localeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::locale>& numberLocaleSetting() {
    static std::optional<std::locale> setting;
    return setting;
}

// The locale's digit punctuation, read once per locale: lists format a number per row, and a stream
// imbued for each of them cost more than the rest of a row.
struct NumberPunctuation {
    char thousands = ',';
    char decimal = '.';
    std::string grouping;
};

std::optional<NumberPunctuation>& numberPunctuationSlot() {
    static std::optional<NumberPunctuation> slot;
    return slot;
}

NumberPunctuation numberPunctuation() {
    std::lock_guard lock(localeMutex());
    auto& slot = numberPunctuationSlot();
    if (!slot) {
        auto& setting = numberLocaleSetting();
        if (!setting) {
            try {
                setting = std::locale("");
            } catch (const std::runtime_error&) {
                setting = std::locale::classic();
            }
        }
        const auto& facet = std::use_facet<std::numpunct<char>>(*setting);
        slot = NumberPunctuation{facet.thousands_sep(), facet.decimal_point(), facet.grouping()};
    }
    return *slot;
}

// v with at most `digits` fraction digits (trailing zeros dropped), grouped, in the user's locale.
std::string localeDecimal(double v, int digits) {
    double scale = std::pow(10.0, digits);
    auto scaled = roundedInt64(v * scale);
    if (!scaled) return kDash;
    bool negative = *scaled < 0;
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(*scaled) : static_cast<std::uint64_t>(*scaled);
    auto unit = static_cast<std::uint64_t>(scale);
    std::string text = (negative ? "-" : "") + localeNumber(static_cast<std::int64_t>(magnitude / unit));
    std::string fraction = std::to_string(magnitude % unit);
    fraction.insert(0, static_cast<size_t>(digits) - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty())
        text += numberPunctuation().decimal + fraction;
    return text;
}

std::string counted(std::int64_t count, const char* one, const char* many) {
    return count == 1 ? one : localeNumber(count) + many;
}

// ICU formatters are created once; formatting with them is serialised.
struct DateFormatters {
    std::unique_ptr<icu::DateFormat> medium;
    std::unique_ptr<icu::DateFormat> shortDateTime;
    std::unique_ptr<icu::DateFormat> abbreviatedDateTime;
    std::unique_ptr<icu::DateFormat> month;
    // Medium dates by local day: lists format one per row, and rows crowd on the same days.
    std::unordered_map<std::int64_t, std::string> mediumByDay;
};

std::mutex& dateMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<DateFormatters>& dateFormattersSlot() {
    static std::unique_ptr<DateFormatters> slot;
    return slot;
}

std::unique_ptr<icu::DateFormat> fromSkeleton(const char* skeleton, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return nullptr;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) return nullptr;
    return format;
}

// Called with dateMutex held.
DateFormatters& dateFormatters() {
    auto& slot = dateFormattersSlot();
    if (!slot) {
        slot = std::make_unique<DateFormatters>();
        const icu::Locale& locale = icu::Locale::getDefault();
        slot->medium.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
        // "j" is the locale's hour with its AM/PM marker where it uses one.
        slot->shortDateTime = fromSkeleton("dMMMjmm", locale);
        slot->abbreviatedDateTime.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
        slot->month = fromSkeleton("MMMMyyyy", locale);
    }
    return *slot;
}

std::string formatWith(std::unique_ptr<icu::DateFormat> DateFormatters::*which, TimePoint date) {
    std::lock_guard lock(dateMutex());
    DateFormatters& formatters = dateFormatters();
    icu::DateFormat* format = (formatters.*which).get();
    if (!format) return kDash;
    double millis = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
    // A date without time depends only on the day in the formatter's time zone.
    std::optional<std::int64_t> day;
    if (which == &DateFormatters::medium) {
        UErrorCode status = U_ZERO_ERROR;
        std::int32_t raw = 0, dst = 0;
        format->getTimeZone().getOffset(static_cast<UDate>(millis), false, raw, dst, status);
        if (U_SUCCESS(status)) {
            day = static_cast<std::int64_t>(std::floor((millis + raw + dst) / 86'400'000.0));
            if (auto found = formatters.mediumByDay.find(*day); found != formatters.mediumByDay.end()) return found->second;
        }
    }
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millis), text);
    std::string out;
    text.toUTF8String(out);
    if (day) {
        if (formatters.mediumByDay.size() >= 4096) formatters.mediumByDay.clear();
        formatters.mediumByDay.emplace(*day, out);
    }
    return out;
}

} // namespace

void setNumberLocale(std::optional<std::locale> locale) {
    std::lock_guard lock(localeMutex());
    numberLocaleSetting() = std::move(locale);
    numberPunctuationSlot().reset();
}

void setDateLocale(const std::string& localeId, const std::string& timeZoneId) {
    std::lock_guard lock(dateMutex());
    UErrorCode status = U_ZERO_ERROR;
    if (!localeId.empty()) icu::Locale::setDefault(icu::Locale(localeId.c_str()), status);
    if (!timeZoneId.empty()) icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(timeZoneId.c_str()));
    dateFormattersSlot().reset();
}

std::string localeNumber(std::int64_t value) {
    // Grouped from the right as a stream imbued with the locale groups: each grouping entry is one
    // group's size, the last one repeats, and a size of 0 or CHAR_MAX ends the grouping.
    const NumberPunctuation punctuation = numberPunctuation();
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const std::string digits = std::to_string(magnitude);
    const std::string& sizes = punctuation.grouping;
    std::string reversed;
    reversed.reserve(digits.size() * 2 + 1);
    std::size_t group = 0, inGroup = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const int size = group < sizes.size() ? sizes[group] : sizes.empty() ? 0 : sizes.back();
        if (size > 0 && size != CHAR_MAX && inGroup == std::size_t(size)) {
            reversed.push_back(punctuation.thousands);
            inGroup = 0;
            if (group < sizes.size()) ++group;
        }
        reversed.push_back(*it);
        ++inGroup;
    }
    if (value < 0) reversed.push_back('-');
    return std::string(reversed.rbegin(), reversed.rend());
}

std::string byteCount(std::int64_t count) {
    double b = static_cast<double>(count);
    double kb = std::round(b / 1e3);
    if (std::fabs(kb) < 1000) return localeNumber(static_cast<std::int64_t>(count > 0 ? std::max(kb, 1.0) : kb)) + " KB";
    double mb = std::round(b / 1e5) / 10;
    if (std::fabs(mb) < 1000) return localeDecimal(mb, 1) + " MB";
    return localeDecimal(b / 1e9, 2) + " GB";
}

std::string items(std::int64_t count) { return counted(count, "1 item", " items"); }
std::string files(std::int64_t count) { return counted(count, "1 file", " files"); }
std::string photos(std::int64_t count) { return counted(count, "1 photo", " photos"); }
std::string videos(std::int64_t count) { return counted(count, "1 video", " videos"); }

std::string photosAndVideos(std::int64_t photoCount, std::int64_t videoCount) {
    if (photoCount == 0) return videos(videoCount);
    if (videoCount == 0) return photos(photoCount);
    return photos(photoCount) + " and " + videos(videoCount);
}

std::string bytes(std::optional<std::int64_t> count) {
    if (!count || *count < 1) return kDash;
    return byteCount(*count);
}

std::string roundSize(std::int64_t count) {
    if (count < 1) return kDash;
    if (count < 1000) return localeNumber(count) + " bytes";
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(count) / 1000;
    int unit = 0;
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    if (value >= 100) return localeNumber(roundedInt64(value).value_or(0)) + " " + units[unit];
    return localeDecimal(value, value >= 10 ? 1 : 2) + " " + units[unit];
}

std::string savedBytes(std::optional<std::int64_t> count) {
    if (!count || *count == 0) return "0 B";
    if (*count < 0) return kDash;
    return byteCount(*count);
}

std::string approximateSize(std::int64_t count) {
    if (count < 1) return "0 B";
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(count) / 1000.0;
    size_t unit = 0;
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    std::string number = value < 9.95 ? localeDecimal(value, 1) : std::to_string(*roundedInt64(value));
    return number + " " + units[unit];
}

std::string sizeRange(std::int64_t a, std::int64_t b) {
    std::string low = approximateSize(std::min(a, b));
    std::string high = approximateSize(std::max(a, b));
    if (low == high) return low;
    auto words = [](const std::string& text) {
        std::vector<std::string> pieces;
        std::istringstream in(text);
        for (std::string piece; in >> piece;) pieces.push_back(piece);
        return pieces;
    };
    auto lowWords = words(low);
    auto highWords = words(high);
    if (lowWords.size() == 2 && highWords.size() == 2 && lowWords[1] == highWords[1])
        return lowWords[0] + "\u2013" + high;
    return low + " \u2013 " + high;
}

std::string duration(Seconds length) {
    if (!(length.count() > 0)) return kDash;
    auto s = roundedInt64(length.count());
    if (!s) return kDash;
    char buffer[64];
    long long total = *s;
    if (total < 3600) std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
    else std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    return buffer;
}

std::string elapsed(std::optional<Seconds> time) {
    if (!time || !(time->count() > 0)) return kDash;
    auto rounded = roundedInt64(time->count());
    if (!rounded) return kDash;
    long long s = *rounded;
    char buffer[64];
    if (s <= 59) std::snprintf(buffer, sizeof buffer, "%lld s", s);
    else if (s <= 3599) std::snprintf(buffer, sizeof buffer, "%lld min %02lld s", s / 60, s % 60);
    else std::snprintf(buffer, sizeof buffer, "%lld h %02lld min", s / 3600, s % 3600 / 60);
    return buffer;
}

std::string remaining(Seconds time) {
    if (!(time.count() > 0)) return kDash;
    auto rounded = roundedInt64(time.count() / 60.0);
    if (!rounded) return kDash;
    long long m = *rounded;
    if (m < 1) return "less than a minute left";
    if (m <= 59) return "about " + std::to_string(m) + " min left";
    long long h = m / 60, r = m % 60;
    if (r != 0) return "about " + std::to_string(h) + " h " + std::to_string(r) + " min left";
    return "about " + std::to_string(h) + " h left";
}

std::string roughTime(Seconds time) {
    // Only non-negative finite times reach here; anything else reads as the shortest text.
    const auto about = [](double value, const char* unit) {
        const auto rounded = roundedInt64(value);
        return rounded ? "about " + localeNumber(*rounded) + unit : std::string("about a minute");
    };
    const double minutes = time.count() / 60;
    if (!(minutes >= 1.5)) return "about a minute";
    if (minutes < 90) return about(minutes, " min");
    const double hours = minutes / 60;
    if (hours < 36) return about(hours, " h");
    return about(hours / 24, " days");
}

std::string bitrate(double kbps) {
    if (!std::isfinite(kbps)) return kDash;
    if (kbps >= 1000) return fixedDecimal(kbps / 1000.0, 1) + " Mbps";
    return fixedDecimal(kbps, 0) + " kbps";
}

std::string frameRate(std::optional<double> fps) {
    if (!fps || !(*fps > 0) || !std::isfinite(*fps)) return kDash;
    return fixedDecimal(*fps, std::fabs(*fps - std::round(*fps)) < 0.01 ? 0 : 2);
}

std::string codec(const std::optional<std::string>& tag) {
    if (!tag || tag->empty()) return kDash;
    const std::string lower = asciiLowercased(*tag), upper = asciiUppercased(*tag);
    static const std::map<std::string, std::string> names = {
        {"hevc", "HEVC"}, {"h264", "H.264"}, {"prores", "ProRes"},
        {"av1", "AV1"},   {"vp9", "VP9"},    {"mpeg4", "MPEG-4"},
    };
    auto it = names.find(lower);
    return it != names.end() ? it->second : upper;
}

std::string percentRange(double low, double high) {
    auto percent = [](double fraction) {
        if (!std::isfinite(fraction) || fraction < 0) fraction = 0; // undefined counts as nothing
        return percentText(fraction);
    };
    std::string a = percent(low), b = percent(high);
    return a == b ? a : a + "\u2013" + b;
}

std::string date(std::optional<TimePoint> value) {
    return value ? formatWith(&DateFormatters::medium, *value) : kDash;
}

std::string shortDateTime(std::optional<TimePoint> value) {
    return value ? formatWith(&DateFormatters::shortDateTime, *value) : kDash;
}

std::string abbreviatedDateTime(std::optional<TimePoint> value) {
    return value ? formatWith(&DateFormatters::abbreviatedDateTime, *value) : kDash;
}

std::string month(TimePoint value) { return formatWith(&DateFormatters::month, value); }

std::string yearDetail(std::int64_t shown, std::int64_t shownBytes, std::optional<std::int64_t> total) {
    std::string text;
    if (!total || *total == shown) {
        text = photos(shown);
    } else {
        text = (shown == 0 ? std::string("None") : localeNumber(shown)) + " of " + photos(*total);
    }
    if (shownBytes >= 1) text += " \u00B7 " + byteCount(shownBytes);
    return text;
}

} // namespace shrinkwell::Format
