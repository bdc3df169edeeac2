/*
 * Converts dates and collection identifiers to the form in which rows hold them, and names the
 * thumbnail file of an asset.
 */
#include "platform/photos/LibraryRows.h"

#include "runtime/Uuid.h"

namespace fs = std::filesystem;

namespace shrinkwell::photos::LibraryRows {

double seconds(TimePoint date) { return std::chrono::duration<double>(date.time_since_epoch()).count(); }
std::optional<double> seconds(const std::optional<TimePoint>& date) {
    if (!date) return std::nullopt;
    return seconds(*date);
}

std::string collectionUuidOf(const std::string& identifier) {
    // An album identifier is 36 characters of uuid plus a suffix such as /L0/040, 43 in all;
    // anything shorter cannot hold a uuid.
    if (identifier.size() < 36) return {};
    std::string uuid = identifier.substr(0, 36);
    return isUuid(uuid) ? uuid : std::string();
}

fs::path thumbnailPath(const fs::path& folder, const std::string& uuid) { return folder / "thumbnails" / (uuid + ".jpg"); }

} // namespace shrinkwell::photos::LibraryRows
