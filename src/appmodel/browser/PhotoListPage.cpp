#include "appmodel/browser/PhotoListPage.h"

#include <algorithm>

namespace shrinkwell {

std::size_t PhotoListPage::libraryPhotos(std::size_t listed, const std::optional<std::map<int, int>>& yearTotals) {
    if (!yearTotals) return listed;
    std::size_t all = 0;
    for (const auto& [year, count] : *yearTotals) all += std::size_t(std::max(count, 0));
    // The totals may trail a scan that listed more.
    return std::max(all, listed);
}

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
