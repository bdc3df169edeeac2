/*
 * Chooses which resource of a library video is compressed and which is saved beside it, and puts a
 * marker in the edited rendering's name. The type compressedType picks is the one companionTypes
 * takes as its second argument.
 */
#include "model/media/VideoOriginalFiles.h"

#include "model/media/MediaKind.h"
#include "runtime/Paths.h"
#include "runtime/Text.h"

#include <algorithm>

namespace shrinkwell::VideoOriginalFiles {

namespace {

bool contains(const std::vector<int>& types, int type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

std::optional<int> compressedType(const std::vector<int>& types) {
    if (contains(types, ResourceType::fullSizeVideo)) return ResourceType::fullSizeVideo;
    if (contains(types, ResourceType::video)) return ResourceType::video;
    return std::nullopt;
}

std::vector<int> companionTypes(const std::vector<int>& types, int compressed) {
    // With types 2 and 6 the rendering is compressed and the companion is 2; with 2 alone the
    // original is itself compressed, leaving nothing to save beside it.
    if (compressed == ResourceType::video) return {};
    return contains(types, ResourceType::video) ? std::vector<int>{ResourceType::video} : std::vector<int>{};
}

bool isEdited(const std::string& filename) {
    return equalIgnoringAsciiCase(Paths::extension(Paths::stem(filename)), editedMarker);
}

std::string editedName(const std::string& filename) {
    if (isEdited(filename)) return filename;
    const std::string extension = Paths::extension(filename);
    std::string name = Paths::stem(filename) + "." + editedMarker;
    if (!extension.empty()) name += "." + extension;
    return name;
}

} // namespace shrinkwell::VideoOriginalFiles
