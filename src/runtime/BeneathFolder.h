#pragma once
// Reaching an item that an untrusted record names, inside one folder and nowhere else: no link is
// followed on the way, no ".." climbs out, no mount is crossed, and a removal takes the very item found.
#include "runtime/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace shrinkwell {

class BeneathFolder {
public:
    enum class Reach {
        found,
        gone,       // nothing at that name (or its folder is gone)
        refused,    // the path leaves the folder, passes a link or a mount, names the folder itself,
                    // or a file that has another name too
        unsure,     // cannot be told now (a system without the calls needed, a race): nothing is done
    };
    struct Item {
        UniqueFd parent; // the folder that holds the item, reached beneath
        std::string name;
        struct statx info{}; // the item itself, never a link's target
        bool isFolder() const { return S_ISDIR(info.stx_mode); }
        bool isFile() const { return S_ISREG(info.stx_mode); }
    };

    // `folder` is the program's own setting, so a link to it is followed here, once.
    explicit BeneathFolder(const std::filesystem::path& folder);

    // The item at the absolute `path`, which must lie strictly below the folder and hold no "." or
    // ".." component. A found item is on the folder's disk.
    Reach find(const std::filesystem::path& path, Item& item) const;

    // Opens the found item itself, never a link in its place; invalid when that fails.
    static UniqueFd open(const Item& item, int flags);
    // Removes the found item while it is still the one found: a file by its name, a folder with
    // everything in it; no link is followed and nothing on another disk is touched. Whether it is gone.
    static bool remove(const Item& item);
    // Whether `test` holds for everything in the found folder, however deep, reached as remove() would;
    // false when anything in it cannot be read or lies on another disk.
    static bool holdsOnly(const Item& folder, const std::function<bool(const struct statx&)>& test);

private:
    UniqueFd folder_;
    std::filesystem::path path_;
};

} // namespace shrinkwell
