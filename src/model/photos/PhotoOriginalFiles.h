#pragma once
// Which resources of a library photo's original are saved beside the one that was compressed.
// Resource types are the library's numbers: 1 the photo, 4 the alternate photo of a RAW pair.
#include <vector>

namespace shrinkwell::PhotoOriginalFiles {

// The other half of the pair when the photo or its alternate was compressed; for any other
// compressed type, the photo and then the alternate, where present. No type repeats.
std::vector<int> companionTypes(const std::vector<int>& types, int compressed);

} // namespace shrinkwell::PhotoOriginalFiles
