#pragma once
// "Clear Cache": the scan cache, the video size estimates and the thumbnails go, and are rebuilt when
// needed. The queue, the journal, the local files, the photo estimates and the settings stay.
#include "runtime/Dates.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace shrinkwell {

class AppModel;

namespace CacheClearing {

// Clears all three; `forgetThumbnails` empties the thumbnails kept in memory (may be empty).
// `done` runs on the main thread once the scan cache answered: none when everything went, else the
// sentence that names what could not be removed.
void clear(AppModel& model, const std::filesystem::path& thumbnailFolder, const std::function<void()>& forgetThumbnails,
           std::function<void(std::optional<std::string> problem)> done);

// The sentence for the caches that could not be removed; none when all went.
std::optional<std::string> problem(bool scanCacheRemoved, bool estimatesSaved, bool thumbnailsRemoved,
                                   const std::filesystem::path& storageFolder);

// The stored-data lines above the button: when the library was last scanned and how many clips it
// found ("Dec 15, 7:27 AM · 1 clip", or "Never"), and what the cache holds ("1 colour profile,
// 3 estimates and thumbnails."). The count is of the stored video estimates, the ones clearing
// removes: photo estimates and Compare's samples are kept elsewhere and stay.
std::string lastScan(std::optional<TimePoint> scannedAt, int clipCount);
std::string cachedData(int profileCount, std::int64_t estimateCount);

} // namespace CacheClearing

} // namespace shrinkwell
