/*
 * Ties the sidebar entries to their titles, icons and filters through one constant table. Lookups
 * by type go through entry(), while the mediaTypeOf overloads search the same table from a filter
 * back to its entry. A filter may stand in one row at most, since that search returns the first
 * match.
 */
#include "model/media/MediaType.h"

namespace shrinkwell {

namespace {
struct Entry {
    MediaType type;
    const char* title;
    const char* symbol;
    std::optional<PhotoShowFilter> photo;
    std::optional<VideoTypeFilter> video;
};

// Each row sets one filter and leaves the other empty; an empty one equals no filter, so a reverse
// search passes over rows of the other kind.
const Entry entries[] = {
    {MediaType::livePhotos, "Live Photos", "livephoto", PhotoShowFilter::live, std::nullopt},
    {MediaType::portrait, "Portrait", "f.cursive.circle", PhotoShowFilter::portrait, std::nullopt},
    {MediaType::raw, "RAW", "r.square", PhotoShowFilter::raw, std::nullopt},
    {MediaType::screenshots, "Screenshots", "camera.viewfinder", PhotoShowFilter::png, std::nullopt},
    {MediaType::panoramas, "Panoramas", "pano", PhotoShowFilter::panorama, std::nullopt},
    {MediaType::slomo, "Slo-mo", "slowmo", std::nullopt, VideoTypeFilter::slomo},
    {MediaType::cinematic, "Cinematic", "video", std::nullopt, VideoTypeFilter::cinematic},
    {MediaType::timelapse, "Time-lapse", "timelapse", std::nullopt, VideoTypeFilter::timelapse},
};

const Entry& entry(MediaType type) {
    for (const auto& e : entries)
        if (e.type == type) return e;
    // A type without a row gets the Live Photos entry instead of an error.
    return entries[0];
}
} // namespace

std::string title(MediaType type) { return entry(type).title; }
std::string symbolName(MediaType type) { return entry(type).symbol; }
std::optional<PhotoShowFilter> photoFilter(MediaType type) { return entry(type).photo; }
std::optional<VideoTypeFilter> videoFilter(MediaType type) { return entry(type).video; }

std::optional<MediaType> mediaTypeOf(PhotoShowFilter filter) {
    // The table has a row for raw alone, so without this step neither variant would find its
    // entry.
    if (filter == PhotoShowFilter::rawPairs || filter == PhotoShowFilter::rawSingles) filter = PhotoShowFilter::raw;
    for (const auto& e : entries)
        if (e.photo == filter) return e.type;
    return std::nullopt;
}

MediaType mediaTypeOf(VideoTypeFilter filter) {
    for (const auto& e : entries)
        if (e.video == filter) return e.type;
    return MediaType::slomo; // every video filter has its entry above
}

} // namespace shrinkwell
