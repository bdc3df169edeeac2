#pragma once
// An image file opened for reading: what it is, what it says about itself (size, orientation,
// EXIF, XMP, colour profile), the auxiliary images it carries, and its decoded pixels.
// HEIF goes through libheif and our item reader, JPEG/PNG/TIFF/GIF through libvips, camera RAW
// through LibRaw. Nothing is cached between files; one ImageFile may be used from one thread at a time.
#include "platform/image/AuxiliaryImage.h"
#include "platform/image/Bitmap.h"
#include "platform/image/HeifFile.h"
#include "runtime/Error.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

enum class ImageContainer { heif, jpeg, png, tiff, gif, raw };

struct ImageProperties {
    std::int64_t width = 0;  // stored pixel size, before orientation
    std::int64_t height = 0;
    int orientation = 1;     // EXIF meaning, 1-8
    int bitsPerComponent = 8;
    bool isFloat = false;
    bool hasAlpha = false;
    bool isGrey = false;
    std::vector<std::uint8_t> exif; // from the TIFF header on; empty when none
    std::vector<std::uint8_t> xmp;
    std::vector<std::uint8_t> icc;
};

// The container a file's first bytes announce. TIFF-based files (DNG, most camera raw) count as
// tiff, and other unknown bytes as raw, since LibRaw reads formats without a common signature.
// Nothing when the file is not a regular file or too short.
std::optional<ImageContainer> containerBySignature(const std::filesystem::path& path);

// The EXIF orientation of LibRaw's `flip` value.
int orientationOfRawFlip(int flip);

// The most pixels a picture may have for us to decode it. A header may claim any size whatever the
// file holds (60000 × 60000 pixels would take 20 GB), so the size is read first and anything bigger
// is refused before a decoder starts.
inline constexpr std::int64_t maxPicturePixels = 200'000'000;
// The longest side and the most elongated shape we decode. A decoder works row by row and pays for
// every row the header claims, present or not: a 70-byte PNG claiming 1 × 2,000,000 pixels kept
// libvips busy for seconds each time it was shown. No camera or stitcher writes a side past JPEG's own
// 65,535, and the widest panoramas a phone sweeps are about 1:10.
inline constexpr std::int64_t maxPictureSide = 65'535;
inline constexpr std::int64_t maxPictureElongation = 100;
// The sentence that refuses a picture of this size or shape, or nothing when it is within the limits.
std::optional<std::string> pictureSizeProblem(const std::filesystem::path& file, std::int64_t width, std::int64_t height);

class ImageFile {
public:
    // Thrown by decode when the pixels cannot be read.
    class DecodeError : public Error {
    public:
        using Error::Error;
    };

    ~ImageFile();
    ImageFile(ImageFile&&) noexcept;
    ImageFile& operator=(ImageFile&&) noexcept;

    // Nothing when the file cannot be read or is not an image of a known kind.
    static std::optional<ImageFile> open(const std::filesystem::path& path);

    const std::filesystem::path& path() const;
    ImageContainer container() const;
    // Frames or pages; a still photo has 1.
    int imageCount() const;
    const ImageProperties& properties() const;
    // Every auxiliary image of image 0, alpha planes left out.
    const std::vector<AuxiliaryImage>& auxiliaryImages() const;
    // The item structure, for HEIF files only.
    const HeifFile* heif() const;

    // Image 0 in its stored orientation: RGB(A), 8 bits, or 16-bit samples holding up to 16 bits.
    // A picture past the size limits above is refused with DecodeError before anything is decoded.
    Bitmap decode() const;
    // A HEIF auxiliary image as grey samples; nothing when libheif cannot decode it.
    std::optional<Bitmap> decodeAuxiliary(std::uint32_t itemId) const;

    struct State; // opaque: what the readers keep of an open file

private:
    explicit ImageFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace shrinkwell
