#pragma once
// Adds a box to the first video sample entry of a finished movie, for format extensions that the
// movie writer does not write itself (the ambient viewing environment, "amve").
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell::SampleEntryPatch {

// Appends the box (`type`, `payload`) to the entry. The grown movie box goes to the end of the file
// and its old place becomes free space, so no sample moves; the file is replaced atomically.
// Throws Error when the movie has no video sample entry or cannot be read or written.
void addToVideoEntry(const std::filesystem::path& movie, const std::string& type, const std::vector<std::uint8_t>& payload);

} // namespace shrinkwell::SampleEntryPatch
