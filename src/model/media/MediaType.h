#pragma once
// How the media browser slices the library: the sidebar's media types, the video list's type
// filter, the grouping of tiles into sections, and tiles or rows.
#include "model/photos/PhotoShowFilter.h"
#include "runtime/RawEnum.h"

#include <optional>
#include <string>

namespace shrinkwell {

enum class VideoTypeFilter { slomo, cinematic, timelapse };
SHRINKWELL_RAW_ENUM(VideoTypeFilter, {VideoTypeFilter::slomo, "slomo"}, {VideoTypeFilter::cinematic, "cinematic"},
                    {VideoTypeFilter::timelapse, "timelapse"})

enum class BrowserLayout { grid, list };

enum class BrowserGrouping { years, months, all };
SHRINKWELL_RAW_ENUM(BrowserGrouping, {BrowserGrouping::years, "years"}, {BrowserGrouping::months, "months"},
                    {BrowserGrouping::all, "all"})

// An entry of the sidebar's media-type list: photo types first, then video types.
enum class MediaType { livePhotos, portrait, raw, screenshots, panoramas, slomo, cinematic, timelapse };
SHRINKWELL_RAW_ENUM(MediaType, {MediaType::livePhotos, "livePhotos"}, {MediaType::portrait, "portrait"},
                    {MediaType::raw, "raw"}, {MediaType::screenshots, "screenshots"},
                    {MediaType::panoramas, "panoramas"}, {MediaType::slomo, "slomo"},
                    {MediaType::cinematic, "cinematic"}, {MediaType::timelapse, "timelapse"})

std::string title(MediaType type);
// The icon name of the entry.
std::string symbolName(MediaType type);
// The photo filter or video filter the entry opens; exactly one of the two is present.
std::optional<PhotoShowFilter> photoFilter(MediaType type);
std::optional<VideoTypeFilter> videoFilter(MediaType type);

// The entry the filter in force belongs to: RAW pairs and RAW singles count as RAW.
std::optional<MediaType> mediaTypeOf(PhotoShowFilter filter);
MediaType mediaTypeOf(VideoTypeFilter filter);

} // namespace shrinkwell
