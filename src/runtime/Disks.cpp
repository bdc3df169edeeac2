#include "runtime/Disks.h"

#include "runtime/UniqueFd.h"
#include "runtime/UninheritedFile.h"
#include "runtime/WriteTarget.h"

#include <cctype>
#include <cstdio>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace shrinkwell {
namespace fs = std::filesystem;

namespace {

// The path itself when it exists, else its nearest existing parent.
fs::path nearestExisting(const fs::path& path) {
    fs::path p = path.lexically_normal();
    std::error_code ec;
    while (!p.empty() && !fs::exists(p, ec) && p != p.root_path()) p = p.parent_path();
    return p.empty() ? fs::path("/") : p;
}

// "\040" in the mount table stands for a space, and so on for tab, line feed and backslash.
std::string unescapedMountPath(const std::string& field) {
    std::string path;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
            path += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

// The mount point of the mount that holds the real path `file` (the deepest one above it; of two at
// the same place the later covers the earlier), none when the mount table cannot be read or that
// mount is of another device than the file's.
std::optional<fs::path> mountPointHolding(const fs::path& file, dev_t device) {
    UninheritedInput table("/proc/self/mountinfo");
    const std::string real = file.string();
    std::optional<fs::path> deepest;
    bool sameDevice = false;
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        if (!(fields >> id >> parent >> numbers >> root >> point)) continue;
        point = unescapedMountPath(point);
        const bool holds = point == "/" || real == point || real.starts_with(point + "/");
        if (!holds || (deepest && point.size() < deepest->native().size())) continue;
        unsigned major = 0, minor = 0;
        sameDevice = std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) == 2 && makedev(major, minor) == device;
        deepest = point;
    }
    if (!deepest || !sameDevice) return std::nullopt;
    return deepest;
}

} // namespace

std::optional<DiskRoom> roomOn(const fs::path& path) {
    // The room of the file itself when it is there: a link or a file mounted onto the path's place
    // leads to another disk than the folder's.
    const UniqueFd place(::open(nearestExisting(writeTarget(path)).c_str(), O_PATH | O_CLOEXEC));
    struct statvfs s{};
    if (!place.valid() || ::fstatvfs(place.get(), &s) != 0) return std::nullopt;
    // A file system without a fixed number of file entries tells none at all.
    return DiskRoom{static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize, s.f_files == 0 || s.f_favail > 0};
}

fs::path diskOf(const fs::path& path) {
    std::error_code ec;
    fs::path p = nearestExisting(fs::absolute(writeTarget(path), ec));
    if (fs::path real = fs::canonical(p, ec); !ec) p = real;
    struct stat here{};
    if (::stat(p.c_str(), &here) != 0) return p;
    if (auto mount = mountPointHolding(p, here.st_dev)) return *mount;
    while (p != p.root_path()) {
        struct stat above{};
        if (::stat(p.parent_path().c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
        p = p.parent_path();
    }
    return p;
}

} // namespace shrinkwell
