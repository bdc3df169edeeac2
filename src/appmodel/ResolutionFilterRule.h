#pragma once
// Which videos the resolution filter of the video list shows; probing follows the same rule.
#include "model/settings/SettingsEnums.h"

#include <cstdint>

namespace shrinkwell {

// A video without a size never passes; one above full HD only from `minLongestSide` on.
bool passesResolutionFilter(std::int64_t width, std::int64_t height, ResolutionFilter filter, std::int64_t minLongestSide);

} // namespace shrinkwell
