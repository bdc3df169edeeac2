#pragma once
// Which items of a list may go to the queue: the photos the settings let be compressed, and the
// videos that lose nothing; copies this program made never.
#include "model/media/MediaItem.h"
#include "model/photos/PhotoEstimateGroup.h"

#include <set>
#include <string>
#include <vector>

namespace shrinkwell::QueueableItems {

// Whether the item carries a photo that may be compressed (see compressiblePhotos).
bool isCompressiblePhoto(const MediaItem& item, bool includePNG, bool includeRAW,
                         const std::set<PhotoEstimateGroup>& savingNothing = {});
// The items that carry a photo that may be compressed, in order; videos and files are dropped, and
// so are photos of the groups in `savingNothing`, whose measured copies were not smaller.
std::vector<MediaItem> compressiblePhotos(const std::vector<MediaItem>& items, bool includePNG, bool includeRAW,
                                          const std::set<PhotoEstimateGroup>& savingNothing = {});
// The item keys: the compressible photos when any photo is among the items, else the videos that
// would keep their Dolby Vision layer.
std::set<std::string> safeIDs(const std::vector<MediaItem>& items, bool includePNG, bool includeRAW,
                              const std::set<PhotoEstimateGroup>& savingNothing = {});

} // namespace shrinkwell::QueueableItems
