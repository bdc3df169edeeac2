#pragma once
// Which resources of a library photo's original are saved beside the one that was compressed, and
// how many files the original is. Resource types are the library's numbers: 1 the photo, 4 the
// alternate photo of a RAW pair, 9 the paired video of a Live Photo.
#include <vector>

namespace shrinkwell::PhotoOriginalFiles {

// The other half of the pair when the photo or its alternate was compressed; for any other
// compressed type, the photo and then the alternate, where present. No type repeats.
std::vector<int> companionTypes(const std::vector<int>& types, int compressed);

// How many files the camera made of the photo: the photo, its alternate and its paired video, each
// counted once where present. An edit's renderings are left out, since a copy that keeps the edit
// carries them. Deleting the asset loses each of these unless it was archived.
int cameraFileCount(const std::vector<int>& types);

} // namespace shrinkwell::PhotoOriginalFiles
