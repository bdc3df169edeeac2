#pragma once
// What the "Save Copy To" section says about where the copies of a selection go.
#include "model/media/MediaItem.h"

#include <string>
#include <vector>

namespace shrinkwell::OutputTexts {

struct Destinations {
    bool importIntoPhotos = false;
    bool keepCompressedCopies = false;
    bool keepOriginals = false;
};

// "Photos", "Photos + Compressed" or "Compressed"; a local file in the selection always means
// "Compressed".
std::string destination(const std::vector<MediaItem>& items, const Destinations& settings);
// The "Copy local originals to Originals" toggle: several items, originals kept, a local file among them.
bool offersCopyLocalOriginals(const std::vector<MediaItem>& items, const Destinations& settings);
// The last component of the output root, as the row shows it.
std::string folderName(const std::string& outputRoot);

} // namespace shrinkwell::OutputTexts
