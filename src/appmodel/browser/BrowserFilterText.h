#pragma once
// The words and rules of the browser's filter menu and of the RAW scope bar: per-filter details,
// the year submenu, whether a screen is filtered at all, and the segment texts.
#include "model/photos/PhotoGrouping.h"
#include "model/photos/PhotoShowFilter.h"
#include "model/settings/SettingsEnums.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell::BrowserFilterText {

inline constexpr std::array<PhotoShowFilter, 3> rawScopes{PhotoShowFilter::raw, PhotoShowFilter::rawPairs,
                                                          PhotoShowFilter::rawSingles};
inline constexpr std::array<ResolutionFilter, 3> resolutions{ResolutionFilter::all, ResolutionFilter::aboveFullHD,
                                                             ResolutionFilter::fullHD};

// The second text of a filter's menu item: "1 photo", "0 photos", "1,234 photos · 2.1 GB".
std::string groupDetail(const std::optional<PhotoGroupStat>& stat);
// The heading of the year list: "Photos Listed, by Year" or "<filter title>, by Year".
std::string yearsHeader(PhotoShowFilter show);
// "Year: All", "Year: No Date", "Year: 2021".
std::string yearMenuTitle(std::optional<std::int64_t> year);
// "No Date" for the year 0, else the year without grouping.
std::string yearLabel(std::int64_t year);
// A year that shows nothing cannot be picked, unless it is the year set (so it can be seen and left).
bool isYearEnabled(const PhotoYearStat& stat, std::optional<std::int64_t> current);
// "All Videos", "4K and higher", "1080p and lower".
std::string resolutionLabel(ResolutionFilter filter);
// Whether any filter narrows the screen's list. "All Photos" counts as a filter; "Can Be Compressed",
// the starting filter, does not.
bool isFiltered(bool isPhotos, PhotoShowFilter show, std::optional<std::int64_t> year, ResolutionFilter resolution,
                bool hideFinished);
// A segment of the RAW scope bar: "All", "RAW + JPEG", "RAW Only", with two spaces and the count when given.
std::string rawScopeLabel(PhotoShowFilter filter, std::optional<std::int64_t> count);
bool isRawScope(PhotoShowFilter filter);

} // namespace shrinkwell::BrowserFilterText
