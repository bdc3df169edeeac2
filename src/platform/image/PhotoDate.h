#pragma once
// When a photo was taken, as the photo's own metadata says: the one reading that the library's
// import and the check of a copy share, so a date a copy carries is the date the library shows.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Exiv2 {
class ExifData;
class XmpData;
} // namespace Exiv2

namespace shrinkwell {

struct PhotoDate {
    // The wall-clock time in EXIF's form, "2020:02:04 19:07:38", whichever field it came from.
    std::string wallClock;
    // The zone the file names beside that time, as written ("+01:00"; an XMP "Z" reads "+00:00").
    std::optional<std::string> offset;

    bool operator==(const PhotoDate&) const = default;

    // The first field that holds a date: EXIF DateTimeOriginal with OffsetTimeOriginal, then
    // DateTimeDigitized with OffsetTimeDigitized (what some cameras and editors write alone), then
    // XMP photoshop:DateCreated, exif:DateTimeOriginal and xmp:CreateDate with the zone their text
    // ends in. An EXIF time without its zone takes the zone of the first XMP date of the same wall
    // clock time. A field that does not read as a date is passed over. Nothing when none holds one;
    // never throws.
    static std::optional<PhotoDate> read(const Exiv2::ExifData& exif, const Exiv2::XmpData& xmp);
    // The same from an EXIF block (the bytes from the TIFF header on) and an XMP packet, either empty.
    static std::optional<PhotoDate> read(std::span<const std::uint8_t> exifBlock, std::span<const std::uint8_t> xmpPacket);
};

} // namespace shrinkwell
