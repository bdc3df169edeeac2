#pragma once
// Reads scan-cache.json straight into the cache's records, one record at a time.
#include "tools/ScanCache.h"

#include <filesystem>
#include <optional>

namespace shrinkwell {

// Decodes the same documents as from_json(Contents), but never holds the whole file as a JSON tree:
// each probe, video and photo is decoded as soon as its object ends. With a library of 100,000
// assets the tree cost several times the file's size in small allocations and most of the start's
// time; only one record's tree is alive at a time now.
class ScanCacheReader {
public:
    // nullopt when the file is missing or cannot be read, is not JSON, or does not decode as the
    // cache's contents (any version).
    static std::optional<ScanCache::Contents> readFile(const std::filesystem::path& path);
};

} // namespace shrinkwell
