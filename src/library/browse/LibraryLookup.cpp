/*
 * Turns the assets found for the given identifiers into photo stubs and video candidates, using
 * the scan's own builders and size rule so that a refreshed record is made like a scanned one.
 */
#include "library/browse/LibraryLookup.h"

#include "library/PhotoLibraryService.h"
#include "library/browse/LibraryScan.h"

namespace shrinkwell::PhotoLibraryService {

PhotoLibraryAccess::Present lookup(const std::vector<std::string>& identifiers, int minLongestSide) {
    PhotoLibraryAccess::Present present;
    auto library = sharedLibrary();
    if (identifiers.empty() || !library) return present;
    // A fetch by identifier also finds hidden assets and those in Recently Deleted.
    for (const auto& asset : library->fetchAssets({.identifiers = identifiers})) {
        if (asset.isHidden || asset.isTrashed()) continue;
        if (asset.mediaType == photos::AssetMediaType::image) {
            present.photos.push_back(photoStub(asset));
        } else if (asset.mediaType == photos::AssetMediaType::video && passesResolutionRule(asset, minLongestSide)) {
            // A video without resources gives no candidate and is left out, as in the full scan.
            if (auto candidate = videoCandidate(asset)) present.videos.push_back(std::move(*candidate));
        }
    }
    return present;
}

} // namespace shrinkwell::PhotoLibraryService
