/*
 * Finds the file system behind a folder by climbing its path twice: first up to something that
 * exists, then on up while the device number stays the same. The system is reached through two
 * replaceable functions for device and free space, apart from the existence check and the absolute
 * path, which use the real file system. A failed lookup leaves a partial answer rather than
 * raising an error.
 */
#include "model/photos/VolumeInfo.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <limits>

namespace shrinkwell {

namespace fs = std::filesystem;

VolumeStats VolumeStats::system() {
    VolumeStats stats;
    stats.device = [](const fs::path& path) -> std::optional<dev_t> {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return std::nullopt;
        return st.st_dev;
    };
    stats.availableBytes = [](const fs::path& path) -> std::optional<std::int64_t> {
        struct statvfs vfs {};
        if (::statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
        // Free blocks are counted in fragment units; the plain block size serves where the
        // fragment size is given as 0.
        const unsigned long long blockSize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        const unsigned long long limit = std::numeric_limits<std::int64_t>::max();
        // Dividing first detects a product too large for the signed result, which is then capped
        // instead of wrapping.
        if (blockSize != 0 && vfs.f_bavail > limit / blockSize) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(vfs.f_bavail * blockSize);
    };
    return stats;
}

namespace {
// A trailing slash leaves an empty file name, so "/media/disk/" is trimmed to "/media/disk" and
// gives "disk". The root has nothing to trim and gives "/".
std::string lastComponent(const fs::path& path) {
    fs::path trimmed = path;
    while (!trimmed.empty() && !trimmed.has_filename() && trimmed.has_relative_path())
        trimmed = trimmed.parent_path();
    std::string name = trimmed.filename().string();
    return name.empty() ? trimmed.string() : name;
}
} // namespace

VolumeInfo volumeOf(const fs::path& folder, const VolumeStats& stats) {
    // The nearest folder that exists: a folder the run creates is measured on its parent.
    fs::path reached = folder.lexically_normal();
    std::error_code ec;
    // A path whose state cannot be read counts as missing too, so the climb continues past it.
    while (!fs::exists(reached, ec)) {
        fs::path parent = reached.parent_path();
        if (parent == reached || parent.empty()) break;
        reached = parent;
    }

    VolumeInfo info;
    info.id = reached.string();
    info.name = lastComponent(reached);
    auto device = stats.device(reached);
    // Without a device number there is nothing to compare while climbing: the folder itself stays
    // the id and the space stays unknown.
    if (!device) return info;
    info.availableBytes = stats.availableBytes(reached);

    // A relative path would run out of parents before reaching the mount point.
    fs::path mount = fs::absolute(reached, ec);
    if (ec) mount = reached;
    mount = mount.lexically_normal();
    while (mount.has_relative_path()) {
        fs::path parent = mount.parent_path();
        if (parent == mount) break;
        auto parentDevice = stats.device(parent);
        // If /mnt/a/b and /mnt/a share a device but /mnt differs, the climb ends at /mnt/a. An
        // unreadable parent ends it as well.
        if (!parentDevice || *parentDevice != *device) break;
        mount = parent;
    }
    info.id = mount.string();
    info.name = mount.has_relative_path() ? lastComponent(mount) : "Computer";
    return info;
}

} // namespace shrinkwell
