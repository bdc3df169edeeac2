#pragma once
// Where a job writes its copy when a file of the wanted name is already in the output folder.
#include "model/settings/SettingsEnums.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace shrinkwell::OutputPlanner {

struct Decision {
    enum class Kind { write, skip };
    Kind kind = Kind::write;
    // write: where to write the copy; skip: the copy that is taken to exist already.
    std::filesystem::path path;

    static Decision write(std::filesystem::path path) { return {Kind::write, std::move(path)}; }
    static Decision skip(std::filesystem::path existing) { return {Kind::skip, std::move(existing)}; }
    bool operator==(const Decision&) const = default;
};

// Whether something is at a path.
using Exists = std::function<bool(const std::filesystem::path&)>;

// The decision for the wanted output under the policy. A numbered name ("clip 2.mov") counts as
// taken while a video of that name is still being written under its partial name, also when the
// output is a photo. Makes no change on disk and never throws.
Decision resolve(const std::filesystem::path& wanted, CollisionPolicy policy, const Exists& exists);

// The files a copy writes beside itself: its stem followed by each suffix (".jpg", ".AAE").
std::vector<std::filesystem::path> besideNames(const std::filesystem::path& copy, const std::vector<std::string>& suffixes);

// The decision for a copy and the files it writes beside itself, planned as one: a name counts as
// taken when any of its names is, so no policy but overwrite ever writes over a file that was there.
// A skip names the first of the wanted names found taken.
Decision resolve(const std::filesystem::path& wanted, const std::vector<std::string>& besideSuffixes,
                 CollisionPolicy policy, const Exists& exists);

// The file-system test every job passes: a file, folder or link of any kind is at the path.
bool existsOnDisk(const std::filesystem::path& path);

} // namespace shrinkwell::OutputPlanner
