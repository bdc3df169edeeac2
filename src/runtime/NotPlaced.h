#pragma once
// A good copy that could not be moved to its name.
#include "runtime/Error.h"

#include <exception>
#include <filesystem>
#include <string>

namespace shrinkwell {

// A checked copy that could not be moved to (or, once moved, back from) its name: nothing failed in
// making it, so it is told as a move the system refused, never made again by a fallback, and never
// told by the names of our work files.
class NotPlaced : public Error {
public:
    // For the failure `cause` of the move to `name`: its errno when it is a FileError, else EIO.
    NotPlaced(std::filesystem::path name, const std::exception& cause);
    // For a move to `name` that failed with `error` (an errno).
    NotPlaced(std::filesystem::path name, int error);
    // The name the copy was to take.
    const std::filesystem::path& name() const { return name_; }
    // The errno of the move that failed.
    int error() const { return error_; }

private:
    std::filesystem::path name_;
    int error_;
};

} // namespace shrinkwell
