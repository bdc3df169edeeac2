#pragma once
// Where a job writes its copy when a file of the wanted name is already in the output folder.
#include "model/settings/SettingsEnums.h"

#include <filesystem>
#include <functional>
#include <optional>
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
// The files a copy writes beside its main file, named after the main file's path.
using Beside = std::function<std::vector<std::filesystem::path>(const std::filesystem::path& output)>;

// The decision for the wanted output under the policy. A numbered name ("clip 2.mov") counts as
// taken while a run writes a copy of that name under a partial name in the folder on disk
// ("clip 2.3f9a04c2.partial.mov"), whatever its kind. Makes no change on disk and never throws.
Decision resolve(const std::filesystem::path& wanted, CollisionPolicy policy, const Exists& exists);

// The same for a copy made of several files, all named before any is written: a name is taken when
// the main file or any file beside it exists, and a skip names the first of them that does. So a
// file beside the copy is replaced only under the policy that overwrites.
Decision resolve(const std::filesystem::path& wanted, CollisionPolicy policy, const Exists& exists, const Beside& beside);

// The files a copy writes beside itself: its stem followed by each suffix (".jpg", ".AAE").
std::vector<std::filesystem::path> besideNames(const std::filesystem::path& copy, const std::vector<std::string>& suffixes);

// `file`, named after `from` in its folder (the stem of `from`, then an ending of its own), with the
// same ending after `to`; `file` itself when it is not named after `from`.
std::filesystem::path namedAfter(const std::filesystem::path& file, const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// The file-system test every job passes: a file, folder or link of any kind is at the path.
bool existsOnDisk(const std::filesystem::path& path);

} // namespace shrinkwell::OutputPlanner
