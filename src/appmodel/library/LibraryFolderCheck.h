#pragma once
// Whether a folder someone chose as their library is a folder of photos instead, so the windows can
// offer to make a library elsewhere and import them rather than refuse.
#include <cstddef>
#include <filesystem>

namespace shrinkwell::LibraryFolderCheck {

// No library in the folder, but a photo or video among its first `limit` entries (sub-folders
// included, links not followed), so a huge tree answers quickly. Never throws.
bool holdsPhotosButNoLibrary(const std::filesystem::path& folder, std::size_t limit = 5000);

} // namespace shrinkwell::LibraryFolderCheck
