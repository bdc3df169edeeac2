#include "platform/image/PhotoDate.h"

#include "platform/image/Exiv2Setup.h"
#include "runtime/UtcOffset.h"

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <vector>

namespace shrinkwell {

namespace {

std::optional<std::string> exifText(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->typeId() != Exiv2::asciiString) return std::nullopt;
    std::string text = it->toString();
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return std::nullopt;
    return text;
}

bool isCalendarTime(int year, int month, int day, int hour, int minute, int second) {
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 &&
           minute >= 0 && minute <= 59 && second >= 0 && second <= 60;
}

std::string exifForm(int year, int month, int day, int hour, int minute, int second) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

// "2020:02:04 19:07:38"; cameras that never set their clock write zeros, which is no date.
std::optional<PhotoDate> exifDate(const Exiv2::ExifData& exif, const char* dateKey, const char* offsetKey) {
    const auto text = exifText(exif, dateKey);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!text || std::sscanf(text->c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !isCalendarTime(y, mo, d, h, mi, s))
        return std::nullopt;
    return PhotoDate{exifForm(y, mo, d, h, mi, s), exifText(exif, offsetKey)};
}

// XMP's ISO 8601 dates: "2020-02-04", "2020-02-04T19:07", "2020-02-04T19:07:38.25+01:00" or "…Z".
std::optional<PhotoDate> xmpDate(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3) return std::nullopt;
    std::string_view rest = std::string_view(text).substr(std::size_t(used));
    if (!rest.empty() && rest.front() == 'T') {
        const std::string time(rest.substr(1));
        if (std::sscanf(time.c_str(), "%2d:%2d%n", &h, &mi, &used) != 2) return std::nullopt;
        rest.remove_prefix(1 + std::size_t(used));
        if (rest.size() >= 3 && rest.front() == ':') {
            const std::string seconds(rest.substr(1, 2));
            if (std::sscanf(seconds.c_str(), "%2d%n", &s, &used) != 1 || used != 2) return std::nullopt;
            rest.remove_prefix(3);
            if (!rest.empty() && rest.front() == '.') {
                rest.remove_prefix(1);
                while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
            }
        }
    }
    if (!isCalendarTime(y, mo, d, h, mi, s)) return std::nullopt;
    // A zone that does not read leaves the date unread too: a later field, or the file's own time,
    // is better than this time in a guessed zone.
    std::optional<std::string> offset;
    if (rest == "Z") offset = "+00:00";
    else if (!rest.empty()) offset = std::string(rest);
    if (offset && !parseUtcOffset(*offset)) return std::nullopt;
    return PhotoDate{exifForm(y, mo, d, h, mi, s), offset};
}

// The XMP dates in the order they are trusted, each with the zone its text ends in.
std::vector<PhotoDate> xmpDates(const Exiv2::XmpData& xmp) {
    std::vector<PhotoDate> dates;
    for (const char* key : {"Xmp.photoshop.DateCreated", "Xmp.exif.DateTimeOriginal", "Xmp.xmp.CreateDate"}) {
        const auto it = xmp.findKey(Exiv2::XmpKey(key));
        if (it == xmp.end()) continue;
        if (auto date = xmpDate(it->toString())) dates.push_back(std::move(*date));
    }
    return dates;
}

} // namespace

std::optional<PhotoDate> PhotoDate::read(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp) {
    try {
        auto taken = exifDate(exif, "Exif.Photo.DateTimeOriginal", "Exif.Photo.OffsetTimeOriginal");
        if (!taken) taken = exifDate(exif, "Exif.Photo.DateTimeDigitized", "Exif.Photo.OffsetTimeDigitized");
        const auto fromXmp = xmpDates(xmp);
        if (!taken) return fromXmp.empty() ? std::nullopt : std::optional(fromXmp.front());
        // Editors that keep EXIF's zone-less time often write the same moment into XMP with its
        // zone; without it the time would be read in whatever zone this computer is in.
        if (!taken->offset)
            for (const auto& date : fromXmp)
                if (date.offset && date.wallClock == taken->wallClock) {
                    taken->offset = date.offset;
                    break;
                }
        return taken;
    } catch (const Exiv2::AnyError&) {
    }
    return std::nullopt;
}

std::optional<PhotoDate> PhotoDate::read(std::span<const std::uint8_t> exifBlock, std::span<const std::uint8_t> xmpPacket) {
    prepareExiv2();
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    try {
        if (exifBlock.size() >= 8) Exiv2::ExifParser::decode(exif, exifBlock.data(), std::uint32_t(exifBlock.size()));
    } catch (const Exiv2::AnyError&) {
        exif.clear();
    }
    try {
        if (!xmpPacket.empty()) Exiv2::XmpParser::decode(xmp, std::string(xmpPacket.begin(), xmpPacket.end()));
    } catch (const Exiv2::AnyError&) {
        xmp.clear();
    }
    return read(exif, xmp);
}

} // namespace shrinkwell
