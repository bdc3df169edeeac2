#pragma once
// The assets of the last photo scan, kept so that resolving a photo needs no second fetch. Each is
// handed out once; a photo resolved again, or after the scan was released, is fetched by identifier.
// One instance per process; every member may be called from any thread.
#include "library/browse/LibraryScan.h"
#include "platform/photos/Asset.h"

#include <unordered_map>
#include <mutex>
#include <string>
#include <vector>

namespace shrinkwell {

class ScannedAssets {
public:
    static ScannedAssets& shared();

    // Replaces the whole store with the scan's assets, except the small HEIC stills that the lists
    // leave out (PhotoScanPlan::isSmallHeic): those are fetched should one be resolved all the same.
    void replace(const std::vector<PhotoLibraryService::ScannedPhoto>& scanned);
    // The assets of those identifiers that the store holds, removed from it.
    std::unordered_map<std::string, photos::Asset> take(const std::vector<std::string>& identifiers);
    void release();
    std::size_t count();

private:
    std::mutex mutex_;
    std::unordered_map<std::string, photos::Asset> assets_;
};

} // namespace shrinkwell
