#pragma once
// The disk a path lies on, told by its mount point, and the room left on it.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace shrinkwell {

// Bytes available to us on the disk that holds the path (its nearest existing folder).
std::optional<std::uint64_t> availableBytes(const std::filesystem::path& path);

// The mount point of the disk that holds the path: the highest existing folder above it on the
// same device.
std::filesystem::path diskOf(const std::filesystem::path& path);

} // namespace shrinkwell
