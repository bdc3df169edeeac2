#pragma once
// The errors of the photo-library store. what() is the sentence for the user: what happened and
// what to do.
#include "runtime/Error.h"

#include <filesystem>
#include <string>

namespace shrinkwell::photos {

class LibraryError : public Error {
public:
    enum class Kind {
        missing,      // no library at that folder
        foreign,      // the folder holds something that is not a library of ours
        locked,       // another program holds the library's write lock
        diskFull,     // no space left to finish a change
        damaged,      // the database cannot be read
        readOnly,     // its folder or its database cannot be written
        changeFailed, // a change could not be applied; nothing of it was kept
        declined,     // the user declined a deletion
        notFound,     // an asset or album named in a change is not in the library
        downloadFailed,
    };

    LibraryError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }

    static LibraryError missing(const std::filesystem::path& folder);
    static LibraryError foreign(const std::filesystem::path& folder);
    static LibraryError locked(const std::filesystem::path& folder);
    static LibraryError diskFull(const std::filesystem::path& folder);
    static LibraryError damaged(const std::filesystem::path& folder, const std::string& detail);
    // `reason`: the system's, as strerror words it.
    static LibraryError readOnly(const std::filesystem::path& folder, const std::string& reason);

private:
    Kind kind_;
};

} // namespace shrinkwell::photos
