#pragma once
// Encodes one picture as the primary image of a new HEIC file through libheif (x265), with its EXIF,
// XMP and colour profile attached and its orientation written as irot/imir. The result is the new
// file's item structure, so that more items (auxiliary images) can be added before it is written.
#include "platform/image/Bitmap.h"
#include "platform/image/HeifFile.h"

#include <memory>
#include <optional>
#include <stop_token>

struct heif_image;

namespace shrinkwell::HeicEncoder {

struct Metadata {
    Bytes exif;          // from the TIFF header on; written as the Exif item, unchanged
    Bytes xmp;
    Bytes icc;           // empty: none
    int orientation = 1; // EXIF meaning; the pixels are in stored orientation
    std::optional<Bitmap> thumbnail; // coded as the primary image's thumbnail item, same orientation
};

// Thrown when libheif cannot encode; what() says why.
class EncodeError : public Error {
public:
    using Error::Error;
};

// libheif's lossy quality (0-100) for a photo quality of 0-1. The photo qualities are calibrated on
// phone photos (see the table beside the mapping); libheif's own scale runs far higher, so the
// number is never passed through as it stands.
int libheifQuality(double quality);

// An 8-bit Y'CbCr 4:2:0 picture in libheif's own memory, with the BT.601 matrix at full range (as
// JPEG codes its samples): a decoder writes it in place and the encoder codes it as it is, with no
// copy and no conversion.
class YCbCrPicture {
public:
    // Throws EncodeError when libheif cannot make it.
    YCbCrPicture(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    YCbCrPlanes planes() const;

private:
    friend HeifFile encode(YCbCrPicture&&, double, const Metadata&, std::stop_token);
    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<heif_image> image_;
};

// `quality` 0-1 goes through libheifQuality. Grey pictures (one channel) are coded as
// monochrome plain images (never a grid), for use as auxiliary images; deeper than 8 bits as 10 bits.
// libheif cannot stop inside a picture, so `stop` is checked before each picture and before writing;
// throws CancelledError when stopped.
HeifFile encode(const Bitmap& image, double quality, const Metadata& metadata, std::stop_token stop = {});
// The same, freeing the picture's pixels once libheif holds its own copy, before the encoder starts:
// a 48-megapixel picture would otherwise be held twice through the encode.
HeifFile encode(Bitmap&& image, double quality, const Metadata& metadata, std::stop_token stop = {});
// The same for a picture already in Y'CbCr, whose memory goes to libheif.
HeifFile encode(YCbCrPicture&& picture, double quality, const Metadata& metadata, std::stop_token stop = {});

} // namespace shrinkwell::HeicEncoder
