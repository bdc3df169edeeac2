#pragma once
// The few EXIF fields that photo checks read (the date taken is PhotoDate's), from an EXIF block (the bytes from the TIFF header on),
// and the in-place fix of the pixel dimensions that a downscaled copy needs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shrinkwell {

struct ExifFields {
    std::optional<int> orientation;
    std::optional<std::string> userComment;
    std::optional<double> latitude;  // degrees, unsigned as stored
    std::optional<std::string> latitudeRef;
    std::optional<double> longitude;
    std::optional<std::string> longitudeRef;

    // Nothing readable gives empty fields; never throws.
    static ExifFields read(std::span<const std::uint8_t> tiff);
};

// The block with its EXIF pixel dimensions (PixelXDimension, PixelYDimension) set, changed in place;
// a block without those tags, or one that cannot be walked, comes back unchanged.
std::vector<std::uint8_t> withPixelDimensions(std::span<const std::uint8_t> tiff, std::uint32_t width,
                                              std::uint32_t height);

// The EXIF block of a "Exif\0\0"-prefixed APP1 payload or of a HEIF Exif item (a 4-byte offset first);
// the bytes from the TIFF header on, or empty when there is no TIFF header.
std::vector<std::uint8_t> tiffFromApp1(std::span<const std::uint8_t> app1);
std::vector<std::uint8_t> tiffFromHeifExif(std::span<const std::uint8_t> item);

} // namespace shrinkwell
