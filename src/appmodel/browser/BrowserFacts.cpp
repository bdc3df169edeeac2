/*
 * Derives the browser's texts, keys and zoom steps from the filters and sort passed in, keeping no
 * state. Title and subtitle complement each other: the subtitle adds the count and the filters
 * that the title leaves out.
 */
#include "appmodel/browser/BrowserFacts.h"

#include "model/media/Format.h"

#include <vector>

namespace shrinkwell::BrowserFacts {

namespace {

bool isVideo(const Filters& filters) { return filters.kind == MediaKind::video; }

// The photo filters the window title does not name already.
bool subtitleNamesFilter(PhotoShowFilter filter) {
    return !mediaTypeOf(filter) || filter == PhotoShowFilter::rawPairs || filter == PhotoShowFilter::rawSingles;
}

std::string joined(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (const std::string& part : parts) {
        // Compares addresses, not text, so equal or empty parts still get their separator: "a", ""
        // and "a" joined with "|" give "a||a".
        if (&part != &parts.front()) out += separator;
        out += part;
    }
    return out;
}

} // namespace

std::string title(const Filters& filters) {
    // An open album's title wins over the type filters.
    if (filters.albumTitle) return *filters.albumTitle;
    if (isVideo(filters)) return filters.videoType ? shrinkwell::title(mediaTypeOf(*filters.videoType)) : "Videos";
    const auto type = mediaTypeOf(filters.photoShow);
    return type ? shrinkwell::title(*type) : "Photos";
}

std::string resolutionLabel(ResolutionFilter filter) {
    switch (filter) {
    case ResolutionFilter::aboveFullHD: return "4K and higher";
    case ResolutionFilter::fullHD: return "1080p and lower";
    case ResolutionFilter::all: break;
    }
    return "All Videos";
}

std::string subtitle(const Filters& filters, std::size_t rowCount, bool hasLibrary) {
    if (!hasLibrary) return {};
    const auto count = std::int64_t(rowCount);
    if (isVideo(filters)) return Format::videos(count) + " · " + resolutionLabel(filters.resolution);
    std::vector<std::string> parts{Format::photos(count)};
    if (subtitleNamesFilter(filters.photoShow)) parts.push_back(shrinkwell::title(filters.photoShow));
    // Year 0 selects items without a date, while an unset year means no year filter.
    if (filters.photoYear) parts.push_back(*filters.photoYear == 0 ? "No Date" : std::to_string(*filters.photoYear));
    return joined(parts, " · ");
}

// Builds a key of four fixed positions. Unset filters leave their part empty but keep the
// separator, so values cannot shift into another's place; year 0 gives "0" and differs from no
// year. The last position holds the video type or the photo year, told apart by the kind in front.
std::string placeKey(const Filters& filters) {
    const bool video = isVideo(filters);
    std::vector<std::string> parts{
        rawValue(filters.kind),
        filters.albumID.value_or(""),
        video ? rawValue(filters.resolution) : rawValue(filters.photoShow),
    };
    if (video) parts.push_back(filters.videoType ? rawValue(*filters.videoType) : "");
    else parts.push_back(filters.photoYear ? std::to_string(*filters.photoYear) : "");
    return joined(parts, "|");
}

BrowserGrouping shownGrouping(BrowserGrouping stored, const MediaSort& sort) {
    // Groups apply only under a date sort; the stored choice is left as it is and returns with
    // that sort.
    return sort.key == MediaSortKey::date ? stored : BrowserGrouping::all;
}

std::string sortTitle(const MediaSort& sort) {
    for (const SortChoice& choice : sortChoices)
        if (choice.sort == sort) return choice.title;
    return "Sort";
}

double zoomedOut(double size) {
    // Walks the ascending steps from the largest down. The half-point margin treats a nearly
    // reached step as reached: at 100.3, a step of 100 is not below 99.8, so the next smaller one
    // is taken. Below the smallest step, that step is returned.
    for (auto step = tileSteps.rbegin(); step != tileSteps.rend(); ++step)
        if (*step < size - 0.5) return *step;
    return tileSteps.front();
}

double zoomedIn(double size) {
    for (double step : tileSteps)
        if (step > size + 0.5) return step;
    return tileSteps.back();
}

// Uses the same margin as the zoom steps, so zooming is offered only when a further step exists.
bool canZoomOut(double size) { return size > tileSteps.front() + 0.5; }
bool canZoomIn(double size) { return size < tileSteps.back() - 0.5; }

std::set<std::string> localPaths(const std::set<std::string>& ids) {
    static constexpr std::string_view prefix = "file:";
    std::set<std::string> paths;
    // "file:/a/b.mov" yields "/a/b.mov"; identifiers without the prefix are left out.
    for (const std::string& id : ids)
        if (id.starts_with(prefix)) paths.insert(id.substr(prefix.size()));
    return paths;
}

} // namespace shrinkwell::BrowserFacts
