/*
 * Turns a plain description of a photo's metadata into encoded EXIF bytes, and a bitmap plus
 * metadata into a HEIC file on disk. A test fills an ExifSpec, passes it to makeExif, and hands
 * the result to writeHeic inside the encoder's metadata. The defaults describe a complete, dated
 * and located photo, so a test names just the fields it wants different.
 */
#pragma once
// Small HEIC photos with chosen metadata, written from pictures made in memory.
#include "../platform/image/ImageFixtures.h"
#include "platform/image/HeicEncoder.h"

#include <exiv2/exiv2.hpp>

namespace shrinkwell::test {

struct ExifSpec {
    std::string dateTimeOriginal = "2024:05:01 10:20:30";
    std::string offsetTimeOriginal = "+02:00";
    std::string latitude = "48/1 51/1 2400/100"; // 48°51'24"
    std::string latitudeRef = "N";
    std::string longitude = "2/1 21/1 300/100";
    std::string longitudeRef = "E";
    std::string userComment;
    int orientation = 1;
    std::uint16_t pixelWidth = 0; // EXIF pixel dimensions; 0 leaves them out
    std::uint16_t pixelHeight = 0;
};

// An empty offset, latitude or comment, or a zero width, leaves its tags out. The date has no such
// check: an empty one still writes the tag.
inline Bytes makeExif(const ExifSpec& spec) {
    Exiv2::ExifData data;
    data["Exif.Image.Make"] = "Apple";
    data["Exif.Image.Orientation"] = std::uint16_t(spec.orientation);
    data["Exif.Photo.DateTimeOriginal"] = spec.dateTimeOriginal;
    if (!spec.offsetTimeOriginal.empty()) {
        Exiv2::ExifKey key(0x9011, "Photo");
        Exiv2::Value::AutoPtr value = Exiv2::Value::create(Exiv2::asciiString);
        value->read(spec.offsetTimeOriginal);
        data.add(key, value.get());
    }
    // Latitude alone decides for the whole location: clearing it drops the longitude and both
    // references too.
    if (!spec.latitude.empty()) {
        Exiv2::URationalValue lat, lon;
        lat.read(spec.latitude);
        lon.read(spec.longitude);
        data["Exif.GPSInfo.GPSLatitude"] = lat;
        data["Exif.GPSInfo.GPSLatitudeRef"] = spec.latitudeRef;
        data["Exif.GPSInfo.GPSLongitude"] = lon;
        data["Exif.GPSInfo.GPSLongitudeRef"] = spec.longitudeRef;
    }
    if (spec.pixelWidth) {
        data["Exif.Photo.PixelXDimension"] = spec.pixelWidth;
        data["Exif.Photo.PixelYDimension"] = spec.pixelHeight;
    }
    if (!spec.userComment.empty()) data["Exif.Photo.UserComment"] = "charset=Ascii " + spec.userComment;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    return Bytes(blob.begin(), blob.end());
}

inline void writeHeic(const std::filesystem::path& path, const Bitmap& picture, double quality,
                      const HeicEncoder::Metadata& metadata) {
    Bytes bytes = HeicEncoder::encode(picture, quality, metadata).serialize();
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

} // namespace shrinkwell::test
