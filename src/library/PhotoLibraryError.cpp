/*
 * Words the user's sentence for each kind of photo-library failure, so code that throws supplies
 * only a name, an identifier or a reason. Each factory pairs one Kind with its text through the
 * private constructor.
 */
#include "library/PhotoLibraryError.h"

namespace shrinkwell {

PhotoLibraryError PhotoLibraryError::noVideoResource(const std::string& name) {
    return {Kind::noVideoResource, name + " has no file that Pressbloom can export"};
}
PhotoLibraryError PhotoLibraryError::exportFailed(const std::string& name, const std::string& reason) {
    // The reason follows a colon unchanged, so it should read as a clause, as incompleteResource
    // does.
    return {Kind::exportFailed, "Could not export " + name + ": " + reason};
}
PhotoLibraryError PhotoLibraryError::assetNotFound(const std::string& identifier) {
    return {Kind::assetNotFound, "Asset " + identifier + " not found in the library"};
}
PhotoLibraryError PhotoLibraryError::albumFailed(const std::string& reason) {
    return {Kind::albumFailed, "Could not update album: " + reason};
}
PhotoLibraryError PhotoLibraryError::importFailed(const std::string& reason) {
    // A full stop is added after the reason, so pass it without one. The sentence promises that
    // the copy still exists; use this kind only where the file is left in place.
    return {Kind::importFailed, "Could not import the copy into the library: " + reason + ". The copy is kept in the Compressed folder."};
}
PhotoLibraryError PhotoLibraryError::deleteFailed(const std::string& reason) {
    return {Kind::deleteFailed, "Could not move the originals to Recently Deleted: " + reason};
}
// The library is a folder of ours, so "access" means that it could be opened.
PhotoLibraryError PhotoLibraryError::notAuthorized() {
    return {Kind::notAuthorized, "No access to the photo library. Check that its folder exists and can be read, then try again."};
}
PhotoLibraryError PhotoLibraryError::userCancelled() { return {Kind::userCancelled, "Cancelled"}; }

} // namespace shrinkwell
