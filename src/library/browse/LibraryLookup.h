#pragma once
// Fresh records of a handful of known items, without a full scan: what the application model needs
// after the change tracking named them. Items that are gone, hidden or in Recently Deleted are left out.
#include "library/browse/PhotoLibraryAccess.h"

#include <string>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// Photos as stubs, videos as candidates when they pass the video scan's size rule; in the given order.
PhotoLibraryAccess::Present lookup(const std::vector<std::string>& identifiers, int minLongestSide);

} // namespace shrinkwell::PhotoLibraryService
