#pragma once
// Turns one still photo into a smaller HEIC that keeps its metadata (EXIF, GPS, XMP, colour profile,
// orientation) and its auxiliary images (depth and disparity maps, portrait and segmentation mattes,
// HDR gain maps), optionally downscaled within a pixel limit.
//
// Every operation is synchronous and stateless; callers may run several at once, each on its own
// files. The source is never modified. Errors are PhotoEncoderError; once the output has been
// prepared, a failure or a stop leaves nothing at the output location.
//
// Auxiliary types are handled as text: the identifiers below. A photo whose auxiliary images cannot
// all be written into the copy (for example depth and mattes kept in a JPEG's MPF pictures, or an ISO
// gain map) is refused with `auxiliaryNotWritten`, never copied without them.
#include "model/media/SpaceSaving.h"
#include "model/photos/PhotoDownscale.h"
#include "photo/PhotoEncoderError.h"
#include "platform/image/Bitmap.h"
#include "platform/image/ImageFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::PhotoEncoder {

inline constexpr const char* depthType = "kCGImageAuxiliaryDataTypeDepth";
inline constexpr const char* disparityType = "kCGImageAuxiliaryDataTypeDisparity";
inline constexpr const char* portraitMatteType = "kCGImageAuxiliaryDataTypePortraitEffectsMatte";
inline constexpr const char* skinMatteType = "kCGImageAuxiliaryDataTypeSemanticSegmentationSkinMatte";
inline constexpr const char* hairMatteType = "kCGImageAuxiliaryDataTypeSemanticSegmentationHairMatte";
inline constexpr const char* teethMatteType = "kCGImageAuxiliaryDataTypeSemanticSegmentationTeethMatte";
inline constexpr const char* glassesMatteType = "kCGImageAuxiliaryDataTypeSemanticSegmentationGlassesMatte";
inline constexpr const char* skyMatteType = "kCGImageAuxiliaryDataTypeSemanticSegmentationSkyMatte";
inline constexpr const char* hdrGainMapType = "kCGImageAuxiliaryDataTypeHDRGainMap";
inline constexpr const char* isoGainMapType = "kCGImageAuxiliaryDataTypeISOGainMap";
inline constexpr const char* ultraHdrGainMapType = "UltraHDRGainMap"; // no system type names it

struct Result {
    std::int64_t sourceBytes = 0;
    std::int64_t outputBytes = 0;
    std::vector<std::string> auxiliaryTypes; // found in the source and carried, in catalogue order
    std::optional<PhotoResize> resize;       // only when the photo was downscaled

    bool operator==(const Result&) const = default;
};

// The stages of an encode, told to `Stages` as each begins: a caller may follow them. `stop` is
// checked as each begins and before each picture is coded (libheif cannot stop inside one); once
// asked, the encode ends there with CancelledError instead of running to its end.
enum class Stage { decoding, encoding, carrying, writing };
using Stages = std::function<void(Stage)>;

// Re-encodes the photo file `source` into `output` at `quality` (0-1, see HeicEncoder::libheifQuality).
// With `maxPixels`, a photo larger than the limit allows is downscaled (see downscalePlan).
Result encode(const std::filesystem::path& source, const std::filesystem::path& output, double quality,
              std::optional<std::int64_t> maxPixels, const Stages& stages = {}, std::stop_token stop = {});

// Encodes an upright rendering of an edited photo with the metadata and auxiliary images of the
// photo's original file. The rendering must have the original's size once turned back into its
// stored orientation. Never downscales.
Result encode(const Bitmap& rendering, const std::filesystem::path& metadataFrom, const std::filesystem::path& output,
              double quality, const Stages& stages = {}, std::stop_token stop = {});

using SpaceSaving::fileSize;
// True when the file opens as an image and is camera RAW.
bool isRAW(const std::filesystem::path& path);
// An upright picture turned back into the stored orientation that EXIF `orientation` describes.
std::optional<Bitmap> storedOrientation(const Bitmap& image, int orientation);

// The catalogue of auxiliary types we detect, in order.
const std::vector<std::string>& auxiliaryTypes();
// The catalogue types that image 0 of a file has, in catalogue order.
std::vector<std::string> auxiliaryTypes(const ImageFile& file);
// "Depth map", "HDR gain map", ...; any other text is returned as it is.
std::string describeAuxiliary(const std::string& type);
// The catalogue type of an auxiliary image, or empty when it is not in the catalogue.
std::string auxiliaryType(const AuxiliaryImage& image);

// --- the downscaled road ---

struct DownscalePlan {
    std::int64_t sourceWidth = 0;
    std::int64_t sourceHeight = 0;
    std::int64_t targetWidth = 0;
    std::int64_t targetHeight = 0;
    bool operator==(const DownscalePlan&) const = default;
};

// Gain maps are the only auxiliary images resampled with the photo.
const std::vector<std::string>& gainMapTypes();

// A plan when the limit applies, the photo is larger than it allows, and every auxiliary image is a
// gain map; nothing otherwise.
std::optional<DownscalePlan> downscalePlan(const ImageFile& file, std::optional<std::int64_t> maxPixels);
// The downscaled copy, or nothing when it cannot be made before the output is touched (the caller
// then encodes at full size).
std::optional<Result> downscaled(const ImageFile& file, const DownscalePlan& plan, const std::filesystem::path& output,
                                 double quality, const Stages& stages = {}, std::stop_token stop = {});
// A Lanczos resample to exactly `size`; nothing for an unusable picture.
std::optional<Bitmap> lanczos(const Bitmap& image, PixelSize size);
// The EXIF block with its pixel dimensions set to `size`; everything else, orientation included, stays.
Bytes downscaledExif(const Bytes& exif, PixelSize size);
// A gain map resampled in proportion to the main picture (from `oldSize` to `newSize`); nothing when
// it would not shrink or cannot be resampled (it is then carried unchanged).
std::optional<Bitmap> scaledAuxiliary(const Bitmap& auxiliary, PixelSize oldSize, PixelSize newSize);

} // namespace shrinkwell::PhotoEncoder
