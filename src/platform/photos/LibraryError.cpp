/*
 * Builds the user's sentences for the failures that concern a whole library folder, each paired
 * with the kind that code can test. The callers pass the folder and, where it helps, the system's
 * or the database's own words.
 */
#include "platform/photos/LibraryError.h"

namespace shrinkwell::photos {

namespace {
std::string quoted(const std::filesystem::path& folder) { return "“" + folder.string() + "”"; }
} // namespace

LibraryError LibraryError::missing(const std::filesystem::path& folder) {
    return {Kind::missing, "There is no photo library at " + quoted(folder) +
                               ". Create a new library there or choose another folder."};
}

// Other code throws this kind with a sentence of its own, for a library of a newer version, so the
// kind alone does not tell which of the two a user read.
LibraryError LibraryError::foreign(const std::filesystem::path& folder) {
    return {Kind::foreign, "The folder " + quoted(folder) +
                               " is not a Pressbloom photo library. Choose the folder of a library, or an empty folder for a new one."};
}

LibraryError LibraryError::locked(const std::filesystem::path& folder) {
    return {Kind::locked, "The photo library " + quoted(folder) +
                              " is in use by another program. Wait until it has finished and try again."};
}

LibraryError LibraryError::diskFull(const std::filesystem::path& folder) {
    // The sentence promises that nothing was changed, so it belongs to failures whose work has
    // been undone.
    return {Kind::diskFull, "There is not enough free space for the photo library " + quoted(folder) +
                                ". Nothing was changed. Free some space and try again."};
}

LibraryError LibraryError::damaged(const std::filesystem::path& folder, const std::string& detail) {
    // The detail is set in parentheses inside the sentence, so it should be a short phrase without
    // a closing full stop.
    return {Kind::damaged, "The photo library " + quoted(folder) + " cannot be read (" + detail +
                               "). Restore it from a backup or create a new library."};
}

LibraryError LibraryError::readOnly(const std::filesystem::path& folder, const std::string& reason) {
    return {Kind::readOnly, "The photo library " + quoted(folder) + " cannot be written (" + reason +
                                "), and even reading it needs its folder to be writable. Make the library's folder "
                                "writable, or copy the library to a disk you can write to, then try again."};
}

} // namespace shrinkwell::photos
