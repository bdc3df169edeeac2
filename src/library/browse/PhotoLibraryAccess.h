#pragma once
// The operations through which the application model reaches the photo library: scans,
// resolution, change tracking, lookups, albums, year totals and deletion. A plain value of closures,
// so the model can be driven by a fake library in tests. The closures may be called from any thread.
#include "library/LibraryDeletion.h"
#include "library/OriginalExport.h"
#include "library/PhotoLibraryService.h"
#include "model/media/VideoCandidate.h"
#include "model/photos/PhotoAlbum.h"
#include "model/photos/PhotoCandidate.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

struct PhotoLibraryAccess {
    // Done and total items of a scan.
    using Progress = std::function<void(int, int)>;

    struct Scan {
        std::vector<PhotoStub> stubs; // in scan order
        std::map<int, int> yearTotals;
        bool operator==(const Scan&) const = default;
    };
    struct Changes {
        std::set<std::string> changed;
        std::set<std::string> deleted;
        bool operator==(const Changes&) const = default;
    };
    struct Present {
        std::vector<PhotoStub> photos;
        std::vector<VideoCandidate> videos;
        bool operator==(const Present&) const = default;
    };

    // True only with full read-write access.
    std::function<bool()> isAuthorized;
    // Every video worth compressing, largest first.
    std::function<std::vector<VideoCandidate>(int minLongestSide, Progress)> videoCandidates;
    std::function<Scan(Progress)> photoScan;
    // One entry per stub, same order; absent where the photo is gone.
    std::function<std::vector<std::optional<PhotoCandidate>>(const std::vector<PhotoStub>&)> resolvePhotos;
    // Opaque bytes marking the library's present state; absent without access.
    std::function<std::optional<std::string>()> changeToken;
    // Absent when the token can no longer be used: the caller scans again.
    std::function<std::optional<Changes>(const std::string& token)> changes;
    // Fresh records of just these items; those gone, hidden or in Recently Deleted are left out.
    std::function<Present(const std::vector<std::string>& identifiers, int minLongestSide)> lookup;
    std::function<std::map<int, int>()> photoYearTotals;
    // While the returned token is held, the callback runs (on any thread) after every library change.
    std::function<std::shared_ptr<void>(std::function<void()>)> observe;
    // Lets go of the assets kept since the last photo scan.
    std::function<void()> releaseScan;
    std::function<std::vector<PhotoAlbum>()> albums;
    std::function<std::optional<PhotoAlbumContents>(const PhotoAlbum&)> albumContents;
    // Moves the assets to Recently Deleted; throws PhotoLibraryError. Blocks.
    std::function<void(const std::vector<std::string>& identifiers)> deleteAssets = PhotoLibraryService::deleteAssets;
    // Per identifier, whether everything a photo job needs is on this computer (with the originals
    // when they are kept); unknown identifiers are left out. Blocks.
    std::function<std::map<std::string, bool>(const std::vector<std::string>& identifiers, bool keepingOriginals)>
        locality = PhotoLibraryService::locality;

    // Opening the library of a folder, which never creates one, and creating one; both block and
    // make the library the shared one on success.
    std::function<PhotoLibraryService::AccessResult(const std::filesystem::path&)> openLibrary =
        PhotoLibraryService::openLibrary;
    std::function<PhotoLibraryService::AccessResult(const std::filesystem::path&)> createLibrary =
        PhotoLibraryService::createLibrary;

    // The one value the program uses: every operation on the shared library.
    static PhotoLibraryAccess live();
};

} // namespace shrinkwell
