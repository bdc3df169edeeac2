/*
 * Turns filter values and photo counts into menu and scope-bar wording, and decides whether a
 * screen counts as filtered. The functions keep no state: each result follows from the arguments
 * alone.
 */
#include "appmodel/browser/BrowserFilterText.h"

#include "model/media/Format.h"

#include <algorithm>

namespace shrinkwell::BrowserFilterText {

std::string groupDetail(const std::optional<PhotoGroupStat>& stat) {
    const std::int64_t count = stat ? stat->count : 0;
    const std::int64_t bytes = stat ? stat->bytes : 0;
    // With no statistic both numbers are 0, giving "0 photos". The size is added only from one
    // byte up.
    if (bytes < 1) return count == 1 ? "1 photo" : Format::localeNumber(count) + " photos";
    return Format::photos(count) + " · " + Format::byteCount(bytes);
}

std::string yearsHeader(PhotoShowFilter show) {
    return show == PhotoShowFilter::all ? "Photos Listed, by Year" : title(show) + ", by Year";
}

std::string yearMenuTitle(std::optional<std::int64_t> year) {
    // Tests whether a year is set, not its value: 0 is a set year and gives "Year: No Date", while
    // none gives "Year: All".
    return "Year: " + (year ? yearLabel(*year) : std::string("All"));
}

std::string yearLabel(std::int64_t year) { return year == 0 ? "No Date" : std::to_string(year); }

bool isYearEnabled(const PhotoYearStat& stat, std::optional<std::int64_t> current) {
    // With no year set the comparison is false, so a year with a count of 0 is then disabled.
    return stat.shown.count > 0 || current == std::int64_t(stat.year);
}

std::string resolutionLabel(ResolutionFilter filter) {
    switch (filter) {
    case ResolutionFilter::all: return "All Videos";
    case ResolutionFilter::aboveFullHD: return "4K and higher";
    case ResolutionFilter::fullHD: return "1080p and lower";
    }
    return {};
}

bool isFiltered(bool isPhotos, PhotoShowFilter show, std::optional<std::int64_t> year, ResolutionFilter resolution,
                bool hideFinished) {
    if (hideFinished) return true;
    if (!isPhotos) return resolution != ResolutionFilter::all;
    // A year of 0 has a value too, so showing only undated photos counts as filtered.
    return show != PhotoShowFilter::compressible || year.has_value();
}

std::string rawScopeLabel(PhotoShowFilter filter, std::optional<std::int64_t> count) {
    // Inside the scope bar the whole RAW filter is the widest segment, hence "All" instead of its
    // title.
    const std::string base = filter == PhotoShowFilter::raw ? "All" : title(filter);
    return count ? base + "  " + Format::localeNumber(*count) : base;
}

bool isRawScope(PhotoShowFilter filter) {
    return std::find(rawScopes.begin(), rawScopes.end(), filter) != rawScopes.end();
}

} // namespace shrinkwell::BrowserFilterText
