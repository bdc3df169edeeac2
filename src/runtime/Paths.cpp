/*
 * Works on the text of names and paths alone. stem() asks extension() where the name ends, so the
 * two always agree.
 */
#include "runtime/Paths.h"

namespace shrinkwell::Paths {

std::string extension(std::string_view name) {
    const auto slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return {};
    return std::string(last.substr(dot + 1));
}

std::string stem(std::string_view name) {
    const std::string suffix = extension(name);
    if (suffix.empty()) return std::string(name);
    // The extra 1 is the dot: "a/b.tar.gz" has 10 characters and suffix "gz", so 7 remain,
    // "a/b.tar", folders included.
    return std::string(name.substr(0, name.size() - suffix.size() - 1));
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto base = folder.lexically_normal();
    if (!base.has_filename()) base = base.parent_path(); // "a/" is "a"
    const auto relative = path.lexically_normal().lexically_relative(base);
    // A sibling's relative path starts with "..", the folder's own is ".".
    return !folder.empty() && !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

} // namespace shrinkwell::Paths
