/*
 * Decides whether a photo's copy gets fewer pixels, works out its size, and recognises such a copy
 * later from the two sizes alone. For a photo, target first rules out the kinds that keep their
 * size, then turns the quality into a pixel limit and passes both sides to the numeric overload.
 * jobLimit applies the same exclusions to a limit that was already chosen. The size types also get
 * their JSON form and a megapixel label here.
 */
#include "model/photos/PhotoDownscale.h"

#include "model/photos/PhotoCandidate.h"
#include "runtime/Json.h"

#include <algorithm>
#include <cmath>
#include <charconv>

namespace shrinkwell {

// The figures and photo kinds named in this text mirror pixelLimit, pixelFloor and keepsSize, so a
// change to any of them has to be made here too.
const char* const photoResolutionInfo =
    "Automatic keeps up to 24 MP on Balanced and 12 MP on Smaller \u2014 more than any screen shows. High keeps "
    "the full size. "
    "Photos of 12 MP or less, panoramas, Portrait, Live Photos, RAW, screenshots and edited photos always keep "
    "their size."
    "\n\nOriginal keeps every pixel for crops and prints.";

std::string PixelSize::megapixelsTitle() const {
    const double pixels = double(width) * double(height);
    const double m = pixels / 1'000'000.0;
    // Tenths straight from the pixel count, so 9,950,000 pixels are exactly 99.5 tenths.
    const double r = std::round(pixels / 100'000.0) / 10.0;
    // to_chars ignores the process locale (the application sets the user's), so the point stays a point.
    char text[64];
    // The choice is made on the rounded value: 2,340,000 pixels give 2.3 MP and 2,040,000 give 2
    // MP, while 9,950,000 round up to 10.0 and show as 10 MP.
    const bool oneDecimal = r < 10.0 && r != std::floor(r);
    auto end = oneDecimal ? std::to_chars(text, text + sizeof text, r, std::chars_format::fixed, 1).ptr
                          : std::to_chars(text, text + sizeof text, std::round(m), std::chars_format::fixed, 0).ptr;
    return std::string(text, end) + " MP";
}

void to_json(Json& j, const PixelSize& size) {
    j = Json::object();
    j["width"] = size.width;
    j["height"] = size.height;
}

void from_json(const Json& j, PixelSize& size) {
    json::requireObject(j, "pixel size");
    size.width = json::required<std::int64_t>(j, "width");
    size.height = json::required<std::int64_t>(j, "height");
}

void to_json(Json& j, const PhotoResize& resize) {
    j = Json::object();
    j["from"] = resize.from;
    j["to"] = resize.to;
}

void from_json(const Json& j, PhotoResize& resize) {
    json::requireObject(j, "photo resize");
    resize.from = json::required<PixelSize>(j, "from");
    resize.to = json::required<PixelSize>(j, "to");
}

namespace PhotoDownscale {

namespace {
// The photo kinds that always keep their size: checks shared by the target and the job limit.
bool keepsSize(const PhotoCandidate& photo) {
    if (photo.isLive() || photo.isRAW()) return true;
    if (photo.mediaSubtypes & (PhotoSubtype::panorama | PhotoSubtype::screenshot | PhotoSubtype::depthEffect))
        return true;
    if (photo.isEdited) return true;
    const PhotoFormat format = photo.format();
    // Only JPEG, HEIC and TIFF may shrink; PNG, GIF and unknown formats keep their size.
    return format != PhotoFormat::jpeg && format != PhotoFormat::heic && format != PhotoFormat::tiff;
}
} // namespace

std::optional<std::int64_t> pixelLimit(PhotoQuality quality) {
    switch (quality) {
    case PhotoQuality::high: return std::nullopt;
    case PhotoQuality::balanced: return 24'000'000;
    case PhotoQuality::smaller: return 12'000'000;
    }
    return std::nullopt;
}

std::optional<PixelSize> target(std::int64_t width, std::int64_t height, std::optional<std::int64_t> limit) {
    if (!limit || width <= 0 || height <= 0) return std::nullopt;
    // A limit below the floor is raised to it, so a limit of 8 million pixels acts as 12 million.
    const double effective = double(std::max(*limit, pixelFloor));
    const double pixels = double(width) * double(height);
    // A photo must exceed the limit by more than a tenth: at 12 million, one of 13 million pixels
    // keeps its size.
    if (!(limitMargin * effective < pixels)) return std::nullopt;
    const double aspect = double(std::max(width, height)) / double(std::min(width, height));
    // Long, narrow pictures keep their size even without the panorama flag; 10000 x 4000 is
    // exactly 2.5 and is already kept.
    if (aspect >= keepAspectRatio) return std::nullopt;
    // The factor applies to both sides, hence the square root: 8000 x 6000 at a limit of 12
    // million gives 0.5 and so 4000 x 3000.
    const double s = std::sqrt(effective / pixels);
    auto scaled = [s](std::int64_t side) { return std::max<std::int64_t>(1, std::llround(double(side) * s)); };
    return PixelSize{scaled(width), scaled(height)};
}

std::optional<PixelSize> target(const PhotoCandidate& photo, PhotoQuality quality, PhotoResolution resolution) {
    if (keepsSize(photo) || resolution == PhotoResolution::original) return std::nullopt;
    return target(photo.pixelWidth, photo.pixelHeight, pixelLimit(quality));
}

std::optional<std::int64_t> jobLimit(std::optional<std::int64_t> limit, const PhotoCandidate* photo) {
    // Without a photo its kind cannot be checked, so the job gets no limit at all.
    if (!limit || !photo || keepsSize(*photo)) return std::nullopt;
    return limit;
}

bool isProportionalReduction(PixelSize from, PixelSize to) {
    // Both sides must really shrink. This also bounds the copy by the original, so the size check
    // on the original below covers every product that follows.
    if (to.width <= 0 || to.height <= 0 || to.width >= from.width || to.height >= from.height) return false;
    // Products of real pixel sides fit easily in 64 bits; sides beyond 2^31 are not photos.
    if (from.width > INT32_MAX || from.height > INT32_MAX) return false;
    // Compares the two shapes without dividing. Rounding moves each side of the copy by at most
    // half a pixel, which shifts this difference by at most half of width plus height, and that
    // never exceeds the longer side. For 5000 x 3000 cut to 4472 x 2683 it is 1000, well within
    // 5000.
    const std::int64_t d = std::llabs(to.width * from.height - to.height * from.width);
    if (d > std::max(from.width, from.height)) return false;
    // Since target never aims below pixelFloor, a much smaller copy in the right proportion did
    // not come from it.
    return to.width * to.height > leastReducedPixels;
}

} // namespace PhotoDownscale
} // namespace shrinkwell
