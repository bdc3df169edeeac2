/*
 * Follows links one step at a time, so a link to a missing file still yields the path a write
 * would create.
 */
#include "runtime/WriteTarget.h"

namespace fs = std::filesystem;

namespace shrinkwell {

fs::path writeTarget(const fs::path& path) {
    fs::path target = path;
    for (int links = 0; links < 40; ++links) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) break;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        // A relative link counts from its own folder: /a/b leading to c gives /a/c.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

} // namespace shrinkwell
