#pragma once
// Adds boxes to the first video sample entry of a finished movie, for format extensions that the
// movie writer does not write itself (the ambient viewing environment "amve", the clean aperture).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell::SampleEntryPatch {

struct Addition {
    std::string type; // four characters
    std::vector<std::uint8_t> payload;
};

// Appends the boxes to the entry. A movie box that ends the file grows in place; one in front of
// the samples moves to the end and leaves free space behind, so no sample moves. The file is
// replaced atomically. Throws Error when the movie has no video sample entry or cannot be read or
// written.
void addToVideoEntry(const std::filesystem::path& movie, const std::vector<Addition>& boxes);

} // namespace shrinkwell::SampleEntryPatch
