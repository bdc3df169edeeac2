/*
 * Holds scanned assets in a map under one mutex, filled by a scan and drained as photos are
 * resolved. Large maps are built or freed outside the lock, so other threads wait only for a swap.
 */
#include "library/browse/ScannedAssets.h"

#include "model/photos/PhotoScanPlan.h"

namespace shrinkwell {

ScannedAssets& ScannedAssets::shared() {
    static ScannedAssets store;
    return store;
}

void ScannedAssets::replace(const std::vector<PhotoLibraryService::ScannedPhoto>& scanned) {
    std::unordered_map<std::string, photos::Asset> fresh;
    for (const auto& [stub, box] : scanned)
        if (!PhotoScanPlan::isSmallHeic(stub)) fresh.insert_or_assign(stub.id, box.asset);
    std::lock_guard lock(mutex_);
    assets_.swap(fresh); // the old assets are freed once the lock is let go
}

std::unordered_map<std::string, photos::Asset> ScannedAssets::take(const std::vector<std::string>& identifiers) {
    std::unordered_map<std::string, photos::Asset> found;
    std::lock_guard lock(mutex_);
    for (const auto& identifier : identifiers) {
        // Extracting moves the map node without copying the asset. A repeated identifier gets an
        // empty node the second time and is skipped.
        auto node = assets_.extract(identifier);
        if (!node.empty()) found.insert(std::move(node));
    }
    return found;
}

void ScannedAssets::release() {
    // Declared before the lock, so it is destroyed after the unlock, along with the assets swapped
    // into it.
    std::unordered_map<std::string, photos::Asset> old;
    std::lock_guard lock(mutex_);
    assets_.swap(old);
}

std::size_t ScannedAssets::count() {
    std::lock_guard lock(mutex_);
    return assets_.size();
}

} // namespace shrinkwell
