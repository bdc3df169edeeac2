/*
 * Walks a folder tree until it meets a file with a photo or video name, and answers no at a
 * library database, an error or the entry limit.
 */
#include "appmodel/library/LibraryFolderCheck.h"

#include "platform/photos/FileFacts.h"
#include "platform/photos/LibrarySchema.h"

namespace fs = std::filesystem;

namespace shrinkwell::LibraryFolderCheck {

bool holdsPhotosButNoLibrary(const fs::path& folder, std::size_t limit) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec) || fs::exists(folder / photos::LibrarySchema::databaseName, ec)) return false;
    std::size_t seen = 0;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator() && seen < limit; it.increment(ec), ++seen) {
        // An error from is_regular_file does not end the walk, as increment sets ec anew before
        // the loop tests it.
        if (it->is_regular_file(ec) && !photos::typeIdentifierForExtension(it->path().filename()).empty()) return true;
    }
    return false;
}

} // namespace shrinkwell::LibraryFolderCheck
