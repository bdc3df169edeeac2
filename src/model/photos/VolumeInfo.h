#pragma once
// Which file system a folder lives on and how much room it has, for checks before a long run.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace shrinkwell {

struct VolumeInfo {
    std::string id;   // the volume's mount point, else the folder measured
    std::string name; // shown to the user
    std::optional<std::int64_t> availableBytes; // free bytes an unprivileged user can write; absent when unknown

    bool operator==(const VolumeInfo&) const = default;
};

// The two facts read from the system; tests replace them.
struct VolumeStats {
    std::function<std::optional<dev_t>(const std::filesystem::path&)> device;              // stat st_dev
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> availableBytes; // statvfs

    static VolumeStats system();
};

// Measures the nearest existing folder at or above `folder`. Folders on one file system share an
// id, the mount point found by climbing while the device number stays the same; its last component
// is the name ("Computer" for the root file system).
VolumeInfo volumeOf(const std::filesystem::path& folder, const VolumeStats& stats = VolumeStats::system());

} // namespace shrinkwell
