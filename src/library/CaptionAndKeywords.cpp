/*
 * Reads and writes an asset's caption and keywords through the shared library. A missing library
 * or asset gives an empty result when reading and a failed outcome when writing, and a
 * LibraryError also becomes an outcome.
 */
#include "library/CaptionAndKeywords.h"

#include "library/PhotoLibraryService.h"
#include "platform/photos/LibraryError.h"

#include <algorithm>

namespace shrinkwell::PhotoLibraryService {

std::optional<PhotosScripting::Fields> captionAndKeywords(const std::string& identifier) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    auto asset = library->asset(identifier);
    if (!asset) return std::nullopt;
    return PhotosScripting::Fields{{}, asset->caption, asset->keywords};
}

PhotosScripting::Outcome writeCaptionAndKeywords(const std::optional<std::string>& caption,
                                                 const std::optional<std::vector<std::string>>& keywords,
                                                 const std::vector<std::string>& removing, const std::string& identifier) {
    using PhotosScripting::Outcome;
    const auto notSaved = Outcome::failed(0, "the library did not save the caption and keywords");
    auto library = sharedLibrary();
    if (!library || !library->asset(identifier)) return notSaved;
    try {
        library->performChanges([&](photos::LibraryChanges& changes) {
            auto& update = changes.changeAsset(identifier);
            update.caption = caption;
            // Null keywords leave the keywords alone, and removing is then ignored. An empty list
            // is different: everything in removing goes and nothing is added.
            if (!keywords) return;
            // A keyword that is also wanted is not removed. Wanted {a, b} with removing {b, c}
            // removes only c and adds a and b.
            for (const auto& keyword : removing)
                if (std::find(keywords->begin(), keywords->end(), keyword) == keywords->end()) update.removeKeywords.push_back(keyword);
            update.addKeywords = *keywords;
        });
    } catch (const photos::LibraryError& e) {
        // A full disk is reported apart from other library errors, so the caller can tell it from
        // a plain failure.
        return e.kind() == photos::LibraryError::Kind::diskFull ? Outcome::diskFull(e.what()) : notSaved;
    }
    return Outcome::ok();
}

} // namespace shrinkwell::PhotoLibraryService
