#pragma once
// What the inspector column shows for a browser selection, and the video quality the selection
// shares.
#include "model/media/MediaItem.h"
#include "model/settings/EncodingOptions.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

namespace InspectorSelection {

enum class Content { loading, empty, photos, videos };

// Loading wins while the list loads and something is selected; no video among the items gives
// the photo inspector; any video gives the video inspector (photos ride along).
Content content(const std::vector<MediaItem>& items, bool listIsLoading);

// The quality every selected video shares, by `qualityOf` (the item's own choice, else the
// default); none when they differ or no video is selected. Photos take no part: choosing a video
// quality leaves them alone, so they must not make the headline read "Mixed".
std::optional<QualityLevel> selectedQuality(const std::vector<MediaItem>& items,
                                            const std::function<QualityLevel(const MediaSource&)>& qualityOf);

// "Video Quality", or "Video Quality · Mixed" without a shared quality.
std::string qualityHeadline(const std::optional<QualityLevel>& shared);

// The empty state's description for the photo or the video browser.
std::string emptyDescription(bool showsPhotos);

// Whether any selected item could be read. A selection of files that cannot be read has no copy to
// choose a quality, encoding settings or a folder for, and no picture to preview.
bool anyReadable(const std::vector<MediaItem>& items);

// Whether the in-window viewer shows the one selected item itself (`shown`: what the viewer shows,
// none while it is closed or shows a finished job's copy). The inspector then leaves the picture,
// the result and the quality choice to the viewer.
bool viewerShows(const std::vector<MediaItem>& items, const std::optional<MediaSource>& shown);

} // namespace InspectorSelection

} // namespace shrinkwell
