#pragma once
// Which photos are made smaller in pixels when they become HEIC copies, and to what size.
#include "model/media/MediaKind.h"
#include "runtime/RawEnum.h"

#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell {

// The user's photo resolution setting.
enum class PhotoResolution { automatic, original };
SHRINKWELL_RAW_ENUM(PhotoResolution, {PhotoResolution::automatic, "automatic"},
                    {PhotoResolution::original, "original"})
// The help text of the setting.
extern const char* const photoResolutionInfo;

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    // "12 MP", "2.3 MP": one decimal only below 10 MP.
    std::string megapixelsTitle() const;

    bool operator==(const PixelSize&) const = default;
};
void to_json(Json& j, const PixelSize& size);
void from_json(const Json& j, PixelSize& size);

// A downscale applied to a photo: the original's size and the copy's.
struct PhotoResize {
    PixelSize from;
    PixelSize to;

    bool operator==(const PhotoResize&) const = default;
};
void to_json(Json& j, const PhotoResize& resize);
void from_json(const Json& j, PhotoResize& resize);

struct PhotoCandidate;

namespace PhotoDownscale {

inline constexpr std::int64_t pixelFloor = 12'000'000;
inline constexpr double limitMargin = 1.1;
inline constexpr double keepAspectRatio = 2.5;
// A copy with more pixels than this counts as a reduced copy at import.
inline constexpr std::int64_t leastReducedPixels = 11'399'999;

// The pixel limit of a quality level; none for high.
std::optional<std::int64_t> pixelLimit(PhotoQuality quality);

// The size to encode at, or nothing when the photo keeps its size.
std::optional<PixelSize> target(std::int64_t width, std::int64_t height, std::optional<std::int64_t> limit);
std::optional<PixelSize> target(const PhotoCandidate& photo, PhotoQuality quality, PhotoResolution resolution);
// The pixel limit a photo job keeps: the given one, unless the photo is never downscaled.
std::optional<std::int64_t> jobLimit(std::optional<std::int64_t> limit, const PhotoCandidate* photo);
// Whether a copy of size `to` is what downscaling an original of size `from` gives.
bool isProportionalReduction(PixelSize from, PixelSize to);

} // namespace PhotoDownscale
} // namespace shrinkwell
