#pragma once
// The hidden temporaries our writes and copies put beside their targets, and the removal of those
// a crash left behind.
#include "runtime/BeneathFolder.h"
#include "runtime/Dates.h"
#include "runtime/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string_view>
#include <sys/types.h>

namespace shrinkwell {

// A writer holds a lock on its temporary for as long as the temporary exists; the system drops the
// lock when the writer ends in any way. So a temporary that nobody locks and nobody changed for a
// minute is a leftover of a crash, and removing it cannot hurt a write still under way, in this
// process or another (which may share the folder).
struct TemporaryFiles {
    enum class Kind {
        write, // ".Shrinkwell-<UUID>.tmp": atomic writes and copies
        copy,  // ".Shrinkwell-<UUID>.copy": a verified copy waiting to be moved into place
        movie, // ".Shrinkwell-<UUID>.partial": a movie being assembled
    };
    // A fresh temporary name in the folder of `target`, noted in the record of made paths (MadePaths)
    // when that folder is one a user can reach. Throws Error when the note cannot be written.
    static std::filesystem::path beside(const std::filesystem::path& target, Kind kind = Kind::write);
    // Whether a file name is one `beside` gives.
    static bool isTemporaryName(std::string_view name);

    // Creates the file for writing (it must not exist yet) and locks it for as long as the
    // descriptor stays open. An invalid descriptor, with errno set, when it cannot be created.
    static UniqueFd create(const std::filesystem::path& path, mode_t mode = 0600);
    // Locks an existing temporary for as long as the descriptor stays open, so the removal of
    // leftovers passes it by. An invalid descriptor when it cannot be opened.
    static UniqueFd hold(const std::filesystem::path& path);
    // Whether a writer or a job holds the file or folder at `path` (through `create`, `hold` or a
    // ScratchFolder), in this process or another. One that cannot be opened counts as held: doubt
    // keeps a file.
    static bool isHeld(const std::filesystem::path& path);

    // How long a temporary must have been left unchanged before it counts as a leftover. A writer
    // locks its temporary right after creating it, so this only has to cover that instant (and a
    // writer stopped or swapped out within it); a lock is what protects a long write or copy.
    static constexpr Seconds leftoverAge{60};

    enum class Depth { folder, tree };
    struct Sweep {
        Depth depth = Depth::folder;
        Seconds minimumAge = leftoverAge;
        std::stop_token stop = {};
    };
    struct Removed {
        int files = 0;
        std::uintmax_t bytes = 0;
    };
    // Removes the leftover temporaries in `folder` (and its sub-folders with Depth::tree; links are
    // not followed): regular files with our names, and our jobs' scratch folders (ScratchFolder),
    // that no process locks and whose contents and attributes last changed at least `minimumAge`
    // ago. Anything else stays. Never throws; what
    // cannot be removed now is tried again next time.
    static Removed removeLeftovers(const std::filesystem::path& folder, const Sweep& sweep);
    static Removed removeLeftovers(const std::filesystem::path& folder) { return removeLeftovers(folder, Sweep()); }
    // Removes one item an untrusted record names, found inside its folder without following a link,
    // the same way, whatever its name: only when nobody locks it and it is unchanged for
    // `minimumAge` (a folder with everything in it, judged by its own change time, which each entry
    // made or removed in it moves). Whether it was removed.
    static bool removeIfLeftover(const BeneathFolder::Item& item, Seconds minimumAge);
};

} // namespace shrinkwell
