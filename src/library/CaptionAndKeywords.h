#pragma once
// Reading and writing an asset's caption and keywords directly in the library (titles go through the
// scripting handlers). Hidden assets are included.
#include "library/scripting/Fields.h"
#include "library/scripting/Outcome.h"

#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// The caption ("" when none) and keywords, with an empty title; absent when no asset has that identifier.
std::optional<PhotosScripting::Fields> captionAndKeywords(const std::string& identifier);

// In one change: sets the caption when one is given ("" empties it); when keywords are given, removes
// each of `removing` that is not among them, then adds them in order. Without keywords no keyword
// changes, whatever `removing` holds. A failed outcome when the asset is missing or the change fails,
// diskFull (with the library's sentence) when the library's disk is full.
PhotosScripting::Outcome writeCaptionAndKeywords(const std::optional<std::string>& caption, const std::optional<std::vector<std::string>>& keywords,
                             const std::vector<std::string>& removing, const std::string& identifier);

} // namespace shrinkwell::PhotoLibraryService
