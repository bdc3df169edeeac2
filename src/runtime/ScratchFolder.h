#pragma once
// Work folders that go away with their owner, and the recognition of those a kill left behind.
#include "runtime/UniqueFd.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace shrinkwell {

// A work folder "<prefix><UUID>" inside `parent` that goes away with this object, whatever happens in
// between; a failure to remove it is ignored. It is locked for as long as it lives, so the start-up
// sweep of leftovers (TemporaryFiles::removeLeftovers) passes it by while it is in use, in this
// process or another.
class ScratchFolder {
public:
    // Throws a file error when the folder cannot be made. Use WorkFolder::ensure() as `parent` unless
    // the folder must lie beside a copy; the system temporary folder is never used, since nothing
    // sweeps it after a kill.
    ScratchFolder(const std::filesystem::path& parent, const std::string& prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Whether a name is that of a scratch folder of one of our jobs ("Pressbloom-mebx-<UUID>",
    // ".Pressbloom-Measured-<UUID>", "Pressbloom-Quality-<UUID>" and the like), which a kill may leave.
    static bool isLeftoverName(std::string_view name);

private:
    std::filesystem::path path_;
    UniqueFd lock_;
};

// Removes a file, ignoring every failure: for copies and logs nobody needs any more.
void removeQuietly(const std::filesystem::path& file);

} // namespace shrinkwell
