#pragma once
// Reads a JPEG through libjpeg-turbo where the photo copy gains from going round libvips: a JPEG coded
// as 8-bit Y'CbCr 4:2:0 hands over its own planes, which HEVC codes as they are (the same matrix, range
// and subsampling) with no conversion to RGB and back; and a picture decoded at a fraction of its size,
// which the decoder makes for little more than the cost of reading the file, for a thumbnail.
#include "platform/image/Bitmap.h"
#include "runtime/Error.h"

#include <filesystem>
#include <optional>
#include <utility>

namespace shrinkwell::JpegReader {

// Thrown when libjpeg cannot read a picture it accepted before; what() says why.
class ReadError : public Error {
public:
    using Error::Error;
};

// Width and height when `path` is a JPEG of 8-bit Y'CbCr with both chroma planes at half its width and
// height (what phones and cameras write); nothing for anything else (grey, RGB, CMYK, other subsampling)
// and for a file libjpeg cannot read.
std::optional<std::pair<int, int>> planarSize(const std::filesystem::path& path);

// That JPEG's Y'CbCr samples, as they are coded, into `planes` (of the size planarSize gave). Throws
// ReadError when the file cannot be read or no longer has that size and layout.
void readPlanes(const std::filesystem::path& path, const YCbCrPlanes& planes);

// The picture in 8-bit RGB, decoded at the smallest of an eighth, a quarter, a half or its whole size
// whose long side is at least `longSide`, in its stored orientation. Nothing for a CMYK JPEG and for a
// file libjpeg cannot read.
std::optional<Bitmap> reduced(const std::filesystem::path& path, int longSide);

} // namespace shrinkwell::JpegReader
