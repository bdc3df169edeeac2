/*
 * Turns a failed move into an error that carries the target name and an errno, and whose message
 * shows only the filename.
 */
#include "runtime/NotPlaced.h"

#include "runtime/AtomicFile.h"
#include "runtime/Utf8.h"

#include <cerrno>

namespace shrinkwell {

namespace {

int errorOf(const std::exception& cause) {
    const auto* file = dynamic_cast<const FileError*>(&cause);
    return file ? file->error() : EIO;
}

} // namespace

NotPlaced::NotPlaced(std::filesystem::path name, const std::exception& cause) : NotPlaced(std::move(name), errorOf(cause)) {}

NotPlaced::NotPlaced(std::filesystem::path name, int error)
    : Error("Could not put the copy in place as " + quotedName(name.filename()) + fileErrorReason(error)),
      name_(std::move(name)), error_(error) {}

} // namespace shrinkwell
