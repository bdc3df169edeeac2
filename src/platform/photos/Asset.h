#pragma once
// One asset of the photo library as read at one moment: a value, never updated in place. Fetch it
// again to see a change. Numbers and bits are the ones the rest of the system stores and compares.
#include "runtime/Dates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::photos {

enum class AssetMediaType : int { unknown = 0, image = 1, video = 2, audio = 3 };

// The media-subtype bits an asset can carry.
namespace Subtype {
inline constexpr std::uint64_t panorama = 0x1;
inline constexpr std::uint64_t hdrPhoto = 0x2;
inline constexpr std::uint64_t screenshot = 0x4;
inline constexpr std::uint64_t live = 0x8;
inline constexpr std::uint64_t depthEffect = 0x10;
inline constexpr std::uint64_t spatial = 0x400;
inline constexpr std::uint64_t streamed = 0x10000;
inline constexpr std::uint64_t highFrameRate = 0x20000;
inline constexpr std::uint64_t timelapse = 0x40000;
inline constexpr std::uint64_t screenRecording = 0x80000;
inline constexpr std::uint64_t hdrVideo = 0x100000;
inline constexpr std::uint64_t cinematic = 0x200000;
inline constexpr std::uint64_t actionMode = 0x400000;
} // namespace Subtype

// How an asset plays: image 1, image animation 2, Live Photo 3, video 4, looping video 5.
namespace PlaybackStyle {
inline constexpr int image = 1;
inline constexpr int imageAnimated = 2;
inline constexpr int livePhoto = 3;
inline constexpr int video = 4;
inline constexpr int videoLooping = 5;
} // namespace PlaybackStyle

// The type numbers of an asset's files (`AssetResource::type`), stored unchanged.
namespace ResourceType {
inline constexpr int photo = 1;
inline constexpr int video = 2;
inline constexpr int alternatePhoto = 4;
inline constexpr int fullSizePhoto = 5;
inline constexpr int fullSizeVideo = 6;
inline constexpr int adjustmentData = 7;
inline constexpr int adjustmentBasePhoto = 8;
inline constexpr int pairedVideo = 9;
inline constexpr int fullSizePairedVideo = 10;
inline constexpr int adjustmentBasePairedVideo = 11;
inline constexpr int adjustmentBaseVideo = 12;
inline constexpr int cameraAdjustmentData = 16;
inline constexpr int extraAdjustmentData = 110;
} // namespace ResourceType

struct Location {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Location&) const = default;
};

struct Asset {
    std::string localIdentifier; // "<UUID>/L0/001"
    AssetMediaType mediaType = AssetMediaType::unknown;
    std::uint64_t mediaSubtypes = 0;
    std::int64_t pixelWidth = 0; // as displayed: rotation applied
    std::int64_t pixelHeight = 0;
    Seconds duration{0}; // 0 for stills
    std::optional<TimePoint> creationDate;
    std::optional<TimePoint> modificationDate;
    std::optional<std::int64_t> timeZoneOffset; // seconds east of UTC where the shot was taken
    std::optional<Location> location;
    bool isFavorite = false;
    bool isHidden = false;
    std::optional<TimePoint> trashedDate; // set while the asset is in Recently Deleted
    std::int64_t rating = 0;
    std::string title;
    std::string caption;
    std::vector<std::string> keywords;
    std::string uniformTypeIdentifier; // of the main file
    int playbackStyle = PlaybackStyle::image;
    bool hasAdjustments = false;
    // Live playback as the user set it: 0 plays, any other value is "Live off". A Live Photo
    // with Live off keeps its paired video but loses the Live subtype bit.
    std::int64_t liveVisibilityState = 0;
    std::optional<double> hdrGain; // > 0 when the still carries an HDR gain map; absent: not known
    std::optional<double> frameRate;
    std::string contentIdentifier; // the Live Photo pairing key, empty when none
    std::optional<TimePoint> addedDate;

    bool isTrashed() const { return trashedDate.has_value(); }
    bool isLiveTurnedOff() const { return liveVisibilityState != 0; }
    bool operator==(const Asset&) const = default;
};

// "<UUID>/L0/001" from the asset's UUID, and back; the UUID part is empty for anything else.
std::string localIdentifier(const std::string& uuid);
std::string uuidOf(const std::string& localIdentifier);

} // namespace shrinkwell::photos
