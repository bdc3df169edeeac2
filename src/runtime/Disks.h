#pragma once
// The disk a path lies on, told by its mount point, and the room left on it.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace shrinkwell {

// The room left to us on a disk. A disk may have bytes to spare and no file entries (inodes) left:
// then every new file fails as if the disk were full, while the files already there still grow.
struct DiskRoom {
    std::uint64_t bytes = 0;
    bool takesNewFiles = true;
    bool operator==(const DiskRoom&) const = default;
};

// The room on the disk that holds the path (its nearest existing folder).
std::optional<DiskRoom> roomOn(const std::filesystem::path& path);

// The mount point of the disk that holds the path: the highest existing folder above it on the
// same device.
std::filesystem::path diskOf(const std::filesystem::path& path);

} // namespace shrinkwell
