/*
 * Looks up the shared library once, at construction, so a library opened later is not observed.
 */
#include "library/browse/PhotoLibraryObserver.h"

#include "library/PhotoLibraryService.h"

namespace shrinkwell {

PhotoLibraryObserver::PhotoLibraryObserver(std::function<void()> onChange) {
    if (auto library = PhotoLibraryService::sharedLibrary()) registration_ = library->observe(std::move(onChange));
}

} // namespace shrinkwell
