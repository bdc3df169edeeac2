/*
 * Orders a video's two dimensions into short and long side, so portrait and landscape are judged
 * alike, then applies the filter.
 */
#include "appmodel/ResolutionFilterRule.h"

#include <algorithm>

namespace shrinkwell {

bool passesResolutionFilter(std::int64_t width, std::int64_t height, ResolutionFilter filter, std::int64_t minLongestSide) {
    const auto shortSide = std::min(width, height);
    const auto longSide = std::max(width, height);
    if (shortSide <= 0) return false;
    // 1080 by 1920 stays within full HD; 2560 by 1080 does not.
    const bool aboveFullHD = longSide > 1920 || shortSide > 1080;
    if (aboveFullHD && longSide < minLongestSide) return false;
    if (filter == ResolutionFilter::aboveFullHD) return aboveFullHD;
    if (filter == ResolutionFilter::fullHD) return !aboveFullHD;
    return true;
}

} // namespace shrinkwell
