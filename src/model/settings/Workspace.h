#pragma once
// The output root: the folder that receives Compressed, Originals, the journal and the report, with
// the program's working folder Temp inside it.
#include "runtime/Dates.h"
#include "runtime/TemporaryFiles.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

class UserDefaults;

struct Workspace {
    // Always absolute: an empty or relative root counts as unset and is the default root, so nothing
    // is ever written relative to whatever the working folder happens to be.
    std::filesystem::path root;

    explicit Workspace(const std::filesystem::path& root);

    // The user's videos folder (XDG_VIDEOS_DIR, else ~/Videos) + "Pressbloom". Not created here.
    static std::filesystem::path defaultRoot();
    // The output root a settings text names: the path made lexically normal, or the default root
    // when the text is empty or relative.
    static std::filesystem::path resolveRoot(const std::filesystem::path& root);
    // The root stored under "outputRoot", or the default root.
    static Workspace current(const UserDefaults& defaults);

    std::filesystem::path temporaryDirectory() const { return root / "Temp"; }

    // `name` in `folder` when nothing is there, else "stem 2.ext", "stem 3.ext", ...
    static std::filesystem::path freePath(const std::filesystem::path& folder, const std::string& name);

    // Temp may be the user's own folder: what these make there is noted in the record of made paths
    // (MadePaths) first, and only that is ever cleaned away after a kill.
    // Creates Temp/<prefix>-<UUID> (and Temp and the root when missing). Throws Error.
    std::filesystem::path makeScratch(std::string_view prefix) const;
    // Temp/<prefix>-<UUID>.<extension>, with Temp created; the file itself is not. Throws Error.
    std::filesystem::path temporaryFile(std::string_view prefix, std::string_view extension) const;

    enum class Destination { mustBeNew, mayBeReplaced };
    // Copies `from` (links resolved) to `to` through a temporary file beside `to`, compares the bytes
    // with the source, and only then puts the copy in place: replacing `to` when it may be replaced,
    // else never replacing anything. Modification time and permissions are kept. Stop is checked
    // once, after the comparison; `beforeMove` gets the checked copy just before it is moved (a throw
    // keeps it from being moved). On any failure the destination is untouched and no temporary stays.
    static void writeVerifiedCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                                  Destination destination, std::stop_token stop = {},
                                  const std::function<void(const std::filesystem::path& copy)>& beforeMove = {});

    bool operator==(const Workspace&) const = default;
};

} // namespace shrinkwell
