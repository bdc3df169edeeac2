#pragma once
// Turns scanned photo stubs into full candidates, a chunk at a time: assets come from the last scan
// (or one fetch for those it no longer holds), resources from one batched read when it can be trusted.
// Runs on the caller's thread; several chunks may resolve at once.
#include "model/photos/PhotoCandidate.h"

#include <optional>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// One entry per stub, in the same order; absent where the photo is gone or has no resources.
std::vector<std::optional<PhotoCandidate>> resolvePhotos(const std::vector<PhotoStub>& stubs);

} // namespace shrinkwell::PhotoLibraryService
