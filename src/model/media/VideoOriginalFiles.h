#pragma once
// Which resource of a library video is compressed, which is saved beside it, and how the edited
// rendering is named when both are kept on disk. Resource types are the library's numbers:
// 2 the video, 6 the full-size (edited) video.
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::VideoOriginalFiles {

inline constexpr const char* editedMarker = "edited";

// 6 when present (the edited rendering), else 2, else none.
std::optional<int> compressedType(const std::vector<int>& types);
// The camera original (2) when the edited rendering is compressed and the original exists.
std::vector<int> companionTypes(const std::vector<int>& types, int compressed);
// "IMG_0001.edited.MOV", in any letter case.
bool isEdited(const std::string& filename);
// "IMG_0001.MOV" -> "IMG_0001.edited.MOV"; an edited name stays as it is.
std::string editedName(const std::string& filename);

} // namespace shrinkwell::VideoOriginalFiles
