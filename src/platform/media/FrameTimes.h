#pragma once
// The presentation time, in seconds from the start of the file's timeline (where ffmpeg's "-ss"
// counts from), of the first frame of the first video track shown at or after `seconds` (half a
// millisecond earlier still counts). None when the file has no video track or no frame there;
// throws MediaError when the file cannot be opened.
#include <filesystem>
#include <optional>

namespace shrinkwell::media {

std::optional<double> firstFrameAtOrAfter(const std::filesystem::path& file, double seconds);

} // namespace shrinkwell::media
