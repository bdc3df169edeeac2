#pragma once
// The rules of the browser screens that need no widget: a browser's title, subtitle and
// scroll-place key, the sort choices, the tile size steps and the paths a removal
// from the Local Files list names.
#include "lists/MediaSort.h"
#include "model/media/MediaKind.h"
#include "model/media/MediaType.h"
#include "model/photos/PhotoShowFilter.h"
#include "model/settings/SettingsEnums.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace shrinkwell::BrowserFacts {

// The filters a browser screen is named after.
struct Filters {
    MediaKind kind = MediaKind::photo;
    std::optional<std::string> albumID;
    std::optional<std::string> albumTitle;
    PhotoShowFilter photoShow = PhotoShowFilter::compressible;
    std::optional<std::int64_t> photoYear; // 0: photos without a date
    ResolutionFilter resolution = ResolutionFilter::all;
    std::optional<VideoTypeFilter> videoType;
};
std::string title(const Filters& filters);
// Empty while no library is loaded.
std::string subtitle(const Filters& filters, std::size_t rowCount, bool hasLibrary);
// "4K and higher", "1080p and lower", "All Videos".
std::string resolutionLabel(ResolutionFilter filter);
// Screen, album, filter and type or year joined by "|": each combination keeps its own scroll place.
std::string placeKey(const Filters& filters);

// The grouping the picker shows: the stored one while sorted by date, else everything in one run.
BrowserGrouping shownGrouping(BrowserGrouping stored, const MediaSort& sort);

struct SortChoice {
    const char* title;
    MediaSort sort;
};
inline constexpr std::array<SortChoice, 5> sortChoices{{
    {"Newest First", {MediaSortKey::date, false}},
    {"Oldest First", {MediaSortKey::date, true}},
    {"Largest First", {MediaSortKey::size, false}},
    {"Biggest Savings First", {MediaSortKey::savings, false}},
    {"Name", {MediaSortKey::name, true}},
}};
// The title of the choice that equals the sort, else "Sort" (a sort set from the column headers).
std::string sortTitle(const MediaSort& sort);

inline constexpr std::array<double, 6> tileSteps{92, 112, 132, 164, 204, 256};
inline constexpr double defaultTileSize = 132;
// The neighbouring step in the pressed direction; half a point of tolerance moves a size that lies
// a little off a step on to the next one.
double zoomedOut(double size);
double zoomedIn(double size);
bool canZoomOut(double size);
bool canZoomIn(double size);

// The file paths of the "file:" ids; other ids name nothing in the Local Files list.
std::set<std::string> localPaths(const std::set<std::string>& ids);

} // namespace shrinkwell::BrowserFacts
