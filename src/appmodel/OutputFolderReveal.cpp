/*
 * Picks the folder to open from what is on disk, falling back to a path derived from the settings.
 */
#include "appmodel/OutputFolderReveal.h"

namespace shrinkwell::OutputFolderReveal {

std::filesystem::path folder(const AppSettings& settings) {
    std::error_code ignored;
    auto compressed = settings.compressedDirectory();
    if (std::filesystem::is_directory(compressed, ignored)) return compressed;
    std::filesystem::path root(settings.outputRootPath());
    // "/a/b/" names the same root as "/a/b".
    if (!root.has_filename()) root = root.parent_path();
    // For "/a/b/" this gives "/a"; untrimmed, it would give "/a/b", the root itself.
    return root.parent_path();
}

} // namespace shrinkwell::OutputFolderReveal
