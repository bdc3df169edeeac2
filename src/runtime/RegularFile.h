#pragma once
// Opening the files we read (state files, media) so that a pipe, a device or a folder put in their
// place can neither hang the program nor flood it.
#include "runtime/UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace shrinkwell::RegularFile {

// Opens the file for reading without ever blocking (a FIFO without a writer opens at once) and keeps
// it only when it is a regular file. An invalid descriptor otherwise, with errno set: EINVAL for a
// FIFO, a device or a socket, EISDIR for a folder.
UniqueFd open(const std::filesystem::path& path);

// What a state file may hold unless its reader says otherwise: far more than settings or a cache
// ever take, and little enough that reading it cannot exhaust memory.
inline constexpr std::uint64_t defaultMaxBytes = std::uint64_t(64) << 20;

// The whole contents of a regular file. Throws FileError with a sentence naming the file when it is
// missing, cannot be read, is not a regular file, or holds more than `maxBytes` (EFBIG; a huge
// file in a state file's place is refused before any of it is read).
std::string read(const std::filesystem::path& path, std::uint64_t maxBytes = defaultMaxBytes);
// The same from a file opened with open(), named `path` in the sentences; read from where it stands.
std::string read(const UniqueFd& fd, const std::filesystem::path& path, std::uint64_t maxBytes = defaultMaxBytes);

} // namespace shrinkwell::RegularFile
