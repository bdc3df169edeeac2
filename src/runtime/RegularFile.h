#pragma once
// Opening the files we read (state files, media) so that a pipe, a device or a folder put in their
// place can neither hang the program nor flood it.
#include "runtime/UniqueFd.h"

#include <filesystem>
#include <string>

namespace shrinkwell::RegularFile {

// Opens the file for reading without ever blocking (a FIFO without a writer opens at once) and keeps
// it only when it is a regular file. An invalid descriptor otherwise, with errno set: EINVAL for a
// FIFO, a device or a socket, EISDIR for a folder.
UniqueFd open(const std::filesystem::path& path);

// The whole contents of a regular file. Throws FileError with a sentence naming the file when it is
// missing, cannot be read or is not a regular file.
std::string read(const std::filesystem::path& path);

} // namespace shrinkwell::RegularFile
