#include "appmodel/browser/PhotoListPage.h"

namespace shrinkwell {

PhotoListPage::Shown PhotoListPage::update(const Inputs& inputs) {
    if (!inputs.hasLibrary) {
        listed_ = false; // the next library starts loading again
        return Shown::loading;
    }
    if (!inputs.photosScanned) return Shown::notScanned;
    // Once listed, later refreshes (a filter, a sort) keep the list on screen while they run.
    if (inputs.listCurrent) listed_ = true;
    if (!listed_) return Shown::loading;
    return inputs.libraryPhotos == 0 ? Shown::noPhotos : Shown::list;
}

} // namespace shrinkwell
