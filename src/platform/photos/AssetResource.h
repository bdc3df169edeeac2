#pragma once
// One file of an asset, in the asset's order: its type number (`ResourceType` in Asset.h), the name
// it had when it came in, and where its bytes are.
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
    // The file on this computer; empty while the resource is only in the remote tier. Kept as text:
    // listings read many thousands of resources, and a path object costs an allocation per component.
    std::string localPath;
    // The remote copy that stands for cloud storage; empty when there is none.
    std::string remotePath;

    std::optional<std::filesystem::path> localFile() const {
        return localPath.empty() ? std::nullopt : std::optional<std::filesystem::path>(localPath);
    }
    std::optional<std::filesystem::path> remoteFile() const {
        return remotePath.empty() ? std::nullopt : std::optional<std::filesystem::path>(remotePath);
    }
    bool isLocallyAvailable() const { return !localPath.empty(); }
    bool operator==(const AssetResource&) const = default;
};

} // namespace shrinkwell::photos
