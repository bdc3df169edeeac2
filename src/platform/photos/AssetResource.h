#pragma once
// One file of an asset, in the asset's order: its type number (1 photo, 2 video, 4 alternate photo,
// 5 full-size photo, 6 full-size video, 7 edit data, 8 base photo, 9 paired video, 10 full-size
// paired video, 11 base paired video, 12 base video, 16 and 110 further edit data), the name it had
// when it came in, and where its bytes are.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell::photos {

struct AssetResource {
    std::string assetIdentifier; // local identifier of its asset
    int ordinal = 0;             // position in the asset's list, from 0
    int type = 0;
    std::string originalFilename;
    std::string uniformTypeIdentifier;
    std::optional<std::int64_t> size; // stated size; absent when not known
    // The file on this computer; absent while the resource is only in the remote tier.
    std::optional<std::filesystem::path> localFile;
    // The remote copy that stands for cloud storage; absent when there is none.
    std::optional<std::filesystem::path> remoteFile;

    bool isLocallyAvailable() const { return localFile.has_value(); }
    bool operator==(const AssetResource&) const = default;
};

} // namespace shrinkwell::photos
