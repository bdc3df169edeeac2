#pragma once
// Encodes one picture as the primary image of a new HEIC file through libheif (x265), with its EXIF,
// XMP and colour profile attached and its orientation written as irot/imir. The result is the new
// file's item structure, so that more items (auxiliary images) can be added before it is written.
#include "platform/image/Bitmap.h"
#include "platform/image/HeifFile.h"

#include <optional>
#include <stop_token>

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

// `quality` 0-1 goes through libheifQuality. Grey pictures (one channel) are coded as
// monochrome plain images (never a grid), for use as auxiliary images; deeper than 8 bits as 10 bits.
// libheif cannot stop inside a picture, so `stop` is checked before each picture and before writing;
// throws CancelledError when stopped.
HeifFile encode(const Bitmap& image, double quality, const Metadata& metadata, std::stop_token stop = {});
// The same, freeing the picture's pixels once libheif holds its own copy, before the encoder starts:
// a 48-megapixel picture would otherwise be held twice through the encode.
HeifFile encode(Bitmap&& image, double quality, const Metadata& metadata, std::stop_token stop = {});

} // namespace shrinkwell::HeicEncoder
