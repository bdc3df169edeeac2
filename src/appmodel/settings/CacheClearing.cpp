/*
 * Empties the caches in turn and words the outcome for the settings page. The estimates and
 * thumbnails go at once, the scan cache answers through a callback, and only then does problem
 * combine the three results for done.
 */
#include "appmodel/settings/CacheClearing.h"

#include "appmodel/AppModel.h"
#include "model/media/Format.h"

#include <vector>

namespace fs = std::filesystem;

namespace shrinkwell::CacheClearing {

void clear(AppModel& model, const fs::path& thumbnailFolder, const std::function<void()>& forgetThumbnails,
           std::function<void(std::optional<std::string> problem)> done) {
    model.estimates().clearAll();
    // Read after clearAll, so that it reflects the clearing.
    const bool estimatesSaved = !model.estimates().saveError();
    if (forgetThumbnails) forgetThumbnails();
    // The error code keeps remove_all from throwing on a file system error. A folder that does not
    // exist is no error and counts as removed.
    std::error_code error;
    fs::remove_all(thumbnailFolder, error);
    const bool thumbnailsRemoved = !error;
    // The callback carries its own copies of the results and the folder, since it may run after
    // this function has returned.
    model.scan().clearCache([estimatesSaved, thumbnailsRemoved, storage = model.storageDirectory(),
                      done = std::move(done)](bool scanCacheRemoved) {
        if (done) done(problem(scanCacheRemoved, estimatesSaved, thumbnailsRemoved, storage));
    });
}

std::optional<std::string> problem(bool scanCacheRemoved, bool estimatesSaved, bool thumbnailsRemoved,
                                   const fs::path& storageFolder) {
    std::vector<std::string> kept;
    if (!scanCacheRemoved) kept.push_back("the scan results");
    if (!estimatesSaved) kept.push_back("the size estimates");
    if (!thumbnailsRemoved) kept.push_back("the thumbnails");
    if (kept.empty()) return std::nullopt;
    std::string list = kept[0];
    // The last name is joined by "and", earlier ones by commas: "the scan results, the size
    // estimates and the thumbnails".
    for (std::size_t i = 1; i < kept.size(); ++i) list += (i + 1 == kept.size() ? " and " : ", ") + kept[i];
    return "Some cached data could not be removed: " + list + ". Check that you can write to " +
           storageFolder.string() + " and to your cache folder, then clear the cache again.";
}

namespace {

// Only exactly 1 takes the singular, so zero reads "0 clips".
std::string counted(std::int64_t count, const std::string& one, const std::string& many) {
    return Format::localeNumber(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string lastScan(std::optional<TimePoint> scannedAt, int clipCount) {
    if (!scannedAt) return "Never";
    return Format::abbreviatedDateTime(scannedAt) + " \u00b7 " + counted(clipCount, "clip", "clips");
}

std::string cachedData(int profileCount, std::int64_t estimateCount) {
    return counted(profileCount, "colour profile", "colour profiles") + ", " +
           counted(estimateCount, "estimate", "estimates") + " and thumbnails.";
}

} // namespace shrinkwell::CacheClearing
