#pragma once
// The small JPEG the photo library keeps of each picture, so a list can show an item whose original
// is not on this computer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace shrinkwell::Thumbnail {

// The picture as a viewer shows it (orientation applied), scaled down so its longer side is at most
// `longestSide` (never up), 8-bit sRGB, alpha dropped. Nothing when the file is not a picture we can
// read or is past the pixel limit.
std::optional<std::vector<std::uint8_t>> jpeg(const std::filesystem::path& image, int longestSide);

} // namespace shrinkwell::Thumbnail
