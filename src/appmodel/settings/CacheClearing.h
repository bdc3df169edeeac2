#pragma once
// "Clear Cache": the scan cache, the video size estimates and the thumbnails go, and are rebuilt when
// needed. The queue, the journal, the local files, the photo estimates and the settings stay.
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

} // namespace CacheClearing

} // namespace shrinkwell
