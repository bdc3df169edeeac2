#pragma once
// The groups photo savings are estimated by: photos of one group shrink by about the same ratio.
#include "model/media/MediaKind.h"
#include "model/photos/PhotoFormat.h"
#include "runtime/RawEnum.h"

#include <cstdint>
#include <optional>

namespace shrinkwell {

struct PhotoCandidate;

enum class PhotoEstimateGroup { jpegSmall, jpegMedium, jpegLarge, png, heic, tiff, raw, livePhoto };
SHRINKWELL_RAW_ENUM(PhotoEstimateGroup, {PhotoEstimateGroup::jpegSmall, "jpegSmall"},
                    {PhotoEstimateGroup::jpegMedium, "jpegMedium"}, {PhotoEstimateGroup::jpegLarge, "jpegLarge"},
                    {PhotoEstimateGroup::png, "png"}, {PhotoEstimateGroup::heic, "heic"},
                    {PhotoEstimateGroup::tiff, "tiff"}, {PhotoEstimateGroup::raw, "raw"},
                    {PhotoEstimateGroup::livePhoto, "livePhoto"})

// JPEG by size (below 2 MB small, up to and including 6 MB medium, else large); GIF and unknown
// formats belong to no group.
std::optional<PhotoEstimateGroup> photoEstimateGroupOf(PhotoFormat format, std::int64_t sizeBytes);
// Every Live Photo is `livePhoto`, whatever its still's format.
std::optional<PhotoEstimateGroup> photoEstimateGroupOf(const PhotoCandidate& photo);

// The copy-to-original size ratio assumed at the balanced quality while nothing was measured.
double baseRatio(PhotoEstimateGroup group);
// The assumed ratio at a quality: high keeps more, smaller less (never below 0.05).
double defaultRatio(PhotoEstimateGroup group, PhotoQuality quality);

} // namespace shrinkwell
