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

// Whether a copy can be made of any selected item, by `neverCompressed` (MediaRowContext's
// notCompressedReason): a file that cannot be read, a copy and an original compressed earlier get
// none, so a selection of only those is offered no quality, encoding settings or folder.
bool offersCopies(const std::vector<MediaItem>& items,
                  const std::function<std::optional<std::string>(const MediaItem&)>& neverCompressed);

// The empty state's description for the photo or the video browser.
std::string emptyDescription(bool showsPhotos);

// Whether the in-window viewer shows the one selected item itself (`shown`: what the viewer shows,
// none while it is closed or shows a finished job's copy). The inspector then leaves the picture,
// the result and the quality choice to the viewer.
bool viewerShows(const std::vector<MediaItem>& items, const std::optional<MediaSource>& shown);

} // namespace InspectorSelection

} // namespace shrinkwell
