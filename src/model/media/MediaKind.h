#pragma once
// The small enumerations that travel with photo records and jobs.
#include "platform/photos/Asset.h"
#include "runtime/RawEnum.h"

#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell {

// Whether an item or a job is a video, a still photo or a Live Photo.
enum class MediaKind { video, photo, livePhoto };
SHRINKWELL_RAW_ENUM(MediaKind, {MediaKind::video, "video"}, {MediaKind::photo, "photo"},
                    {MediaKind::livePhoto, "livePhoto"})

// The three photo compression levels the user chooses between.
enum class PhotoQuality { high, balanced, smaller };
SHRINKWELL_RAW_ENUM(PhotoQuality, {PhotoQuality::high, "high"}, {PhotoQuality::balanced, "balanced"},
                    {PhotoQuality::smaller, "smaller"})

// The HEIC quality a photo job is encoded with at this level.
constexpr double heicQuality(PhotoQuality quality) {
    switch (quality) {
    case PhotoQuality::high: return 0.85;
    case PhotoQuality::balanced: return 0.75;
    case PhotoQuality::smaller: return 0.6;
    }
    return 0.75;
}

// The encoder quality of a Live Photo's video at this level.
constexpr double liveVideoQuality(PhotoQuality quality) {
    switch (quality) {
    case PhotoQuality::high: return 0.7;
    case PhotoQuality::balanced: return 0.65;
    case PhotoQuality::smaller: return 0.6;
    }
    return 0.65;
}

// What the library holds for the video of an edited Live Photo.
enum class LiveEdit { rendered, looping, still, notRendered };
SHRINKWELL_RAW_ENUM(LiveEdit, {LiveEdit::rendered, "rendered"}, {LiveEdit::looping, "looping"},
                    {LiveEdit::still, "still"}, {LiveEdit::notRendered, "notRendered"})

// The library's media subtype bits, stored unchanged. A Live Photo whose Live playback was turned off
// keeps the live bit.
namespace PhotoSubtype = photos::Subtype;

// The library's numbers of an asset's resource types.
namespace ResourceType = photos::ResourceType;

} // namespace shrinkwell
