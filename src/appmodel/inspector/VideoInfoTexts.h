#pragma once
// The texts of the "Video Information" section of one video and the "Selection" section of
// several: resolution, frame rate, size, stream facts, earlier copies and lost Dolby Vision layers.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "model/media/MediaItem.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shrinkwell::VideoInfoTexts {

using Pair = std::pair<std::string, std::string>;

// The size as shown, from the probe (turned for a quarter turn) when it has a width, else the
// item's own; none when the width is below 1.
std::optional<std::pair<int, int>> shownSize(const MediaItem& item);
// "3840×2160", or "—".
std::string resolution(const MediaItem& item);
// "29.97 fps", "30 fps"; none without a probe rate above 0.
std::optional<std::string> frameRate(const MediaItem& item);
// "30", "29.97": whole within 0.01, else two decimals.
std::string rateNumber(double fps);
// Resolution, frame rate when known and size, joined by " · ".
std::string summary(const MediaItem& item);
// Resolution, Frame rate, Codec, Range, Size, and Source for a library video.
std::vector<Pair> pairs(const MediaItem& item);
// The quality titles of the completed copies of this item, oldest first ("High, Low"); none
// without such copies.
std::optional<std::string> compressedQualities(const MediaItem& item, JobsView completed);

// The status line above the grid for a metadata state; none when ready.
struct MetadataStatus {
    std::string text;
    bool busy = false;     // shows a small progress indicator
    bool isFailure = false; // an orange note
    bool canRetry = false;  // "Try Again" (local files only)
};
std::optional<MetadataStatus> metadataStatus(const MediaItem& item, bool isProbing);

// The "Selection" section of several items.
struct SelectionFacts {
    std::string count;         // "7 videos"
    std::string totalSize;     // "—" below 1 byte
    std::string totalDuration; // "1:05"
    std::optional<std::string> dolbyVisionNote; // "2 clips will lose their Dolby Vision layer"
};
SelectionFacts selection(const std::vector<MediaItem>& items);

} // namespace shrinkwell::VideoInfoTexts
