/*
 * Carries a photo-library failure as a kind for code to branch on and a sentence to show. New
 * errors come only from the static factories, because the constructor is private; that keeps each
 * kind tied to its wording.
 */
#pragma once
// The one error of every photo-library operation of this layer; what() is the user's sentence.
#include "runtime/Error.h"

#include <string>

namespace shrinkwell {

class PhotoLibraryError : public Error {
public:
    enum class Kind { noVideoResource, exportFailed, assetNotFound, albumFailed, importFailed, deleteFailed, notAuthorized, userCancelled };

    static PhotoLibraryError noVideoResource(const std::string& name);
    static PhotoLibraryError exportFailed(const std::string& name, const std::string& reason);
    static PhotoLibraryError assetNotFound(const std::string& identifier);
    static PhotoLibraryError albumFailed(const std::string& reason);
    static PhotoLibraryError importFailed(const std::string& reason);
    static PhotoLibraryError deleteFailed(const std::string& reason);
    static PhotoLibraryError notAuthorized();
    static PhotoLibraryError userCancelled();

    // Lets a handler tell userCancelled from a real failure without comparing texts.
    Kind kind() const { return kind_; }

private:
    // The sentence goes to the base class; only the kind is stored here.
    PhotoLibraryError(Kind kind, std::string sentence) : Error(std::move(sentence)), kind_(kind) {}
    Kind kind_;
};

} // namespace shrinkwell
