/*
 * Answers both questions by looking up known resource types in the photo's list, so a type listed
 * twice has no extra effect.
 */
#include "model/photos/PhotoOriginalFiles.h"

#include "model/media/MediaKind.h"

#include <algorithm>

namespace shrinkwell::PhotoOriginalFiles {

// With types 1, 4 and 9, compressing 1 gives 4, and compressing 9 gives 1 and 4.
std::vector<int> companionTypes(const std::vector<int>& types, int compressed) {
    auto holds = [&](int type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    using namespace ResourceType;
    if (compressed == photo) return holds(alternatePhoto) ? std::vector<int>{alternatePhoto} : std::vector<int>{};
    if (compressed == alternatePhoto) return holds(photo) ? std::vector<int>{photo} : std::vector<int>{};
    std::vector<int> result;
    if (holds(photo)) result.push_back(photo);
    if (holds(alternatePhoto)) result.push_back(alternatePhoto);
    return result;
}

int cameraFileCount(const std::vector<int>& types) {
    using namespace ResourceType;
    // Goes through the three camera types instead of the list: 1, 1 and 9 count as two files.
    return static_cast<int>(std::ranges::count_if(std::vector<int>{photo, alternatePhoto, pairedVideo}, [&](int type) {
        return std::find(types.begin(), types.end(), type) != types.end();
    }));
}

} // namespace shrinkwell::PhotoOriginalFiles
