/*
 * Binds the access closures to the real library functions. Most entries forward directly; the
 * photo scan also fills the ScannedAssets store, from which resolvePhotos later takes its assets
 * until releaseScan empties it.
 */
#include "library/browse/PhotoLibraryAccess.h"

#include "library/LibraryDeletion.h"
#include "library/PhotoLibraryService.h"
#include "library/browse/AlbumsAndYears.h"
#include "library/browse/ChangeTracking.h"
#include "library/browse/LibraryLookup.h"
#include "library/browse/LibraryScan.h"
#include "library/browse/PhotoLibraryObserver.h"
#include "library/browse/PhotoResolution.h"
#include "library/browse/ScannedAssets.h"
#include "model/photos/PhotoGrouping.h"

namespace shrinkwell {

namespace {
PhotoLibraryAccess::Scan scanPhotos(const PhotoLibraryAccess::Progress& progress) {
    auto scanned = PhotoLibraryService::fetchPhotoStubs(progress);
    // The store must be filled before the loop below moves the stubs out, because it reads their
    // identifiers.
    ScannedAssets::shared().replace(scanned);
    PhotoLibraryAccess::Scan scan;
    scan.stubs.reserve(scanned.size());
    for (auto& photo : scanned) scan.stubs.push_back(std::move(photo.stub));
    scan.yearTotals = PhotoGrouping::yearTotals(scan.stubs);
    return scan;
}
} // namespace

PhotoLibraryAccess PhotoLibraryAccess::live() {
    // Designated initializers must follow the member order of the struct. The members not named
    // here, such as locality and openLibrary, keep their default initializers.
    return {
        .isAuthorized = PhotoLibraryService::isAuthorized,
        .videoCandidates = PhotoLibraryService::fetchVideoCandidates,
        .photoScan = scanPhotos,
        .resolvePhotos = PhotoLibraryService::resolvePhotos,
        .changeToken = PhotoLibraryService::currentChangeToken,
        .changes = PhotoLibraryService::changes,
        .lookup = PhotoLibraryService::lookup,
        .photoYearTotals = [] { return PhotoLibraryService::photoYearTotals(); },
        .observe = [](std::function<void()> onChange) -> std::shared_ptr<void> {
            // The shared_ptr<void> remembers how to destroy the observer, so dropping its last
            // copy ends the registration.
            return std::make_shared<PhotoLibraryObserver>(std::move(onChange));
        },
        .releaseScan = [] { ScannedAssets::shared().release(); },
        .albums = PhotoLibraryService::albums,
        .albumContents = [](const PhotoAlbum& album) { return PhotoLibraryService::albumContents(album); },
        .deleteAssets = PhotoLibraryService::deleteAssets,
    };
}

} // namespace shrinkwell
