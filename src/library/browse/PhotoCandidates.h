#pragma once
// A photo of the library and its resources turned into the PhotoCandidate the photo lists work
// from: its main file, what Photos shows of it now (an edit's renderings, a Live Photo's video),
// the originals that would be archived beside it, its size and whether its files are here.
// Pure apart from the fact readers; any thread.
#include "model/photos/PhotoCandidate.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetResource.h"

#include <optional>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// `resources` in the library's order. Absent only when there are none.
std::optional<PhotoCandidate> photoCandidate(const photos::Asset& asset, const std::vector<photos::AssetResource>& resources);

} // namespace shrinkwell::PhotoLibraryService
