/*
 * Remembers the scroll place of each named list as an anchor row's id and an offset, and brings it
 * back later. setStore makes the stored place pending; restore() scrolls there once the anchor is
 * among the rows, or gives up.
 */
#include "ui/collection/CollectionPlaces.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

bool CollectionPlaces::setStore(std::map<std::string, BrowserPlace>* places, std::string name,
                                std::optional<BrowserPlace> leaving) {
    if (places == places_ && name == name_) return false;
    // Has to run before the name changes, so that the place is stored under the list being left.
    save(std::move(leaving));
    places_ = places;
    name_ = std::move(name);
    restoredForRows_ = false;
    pending_.reset();
    if (places_ && !name_.empty())
        if (auto it = places_->find(name_); it != places_->end()) pending_ = it->second;
    pendingSince_ = clock_();
    return true;
}

std::optional<BrowserPlace> CollectionPlaces::placeAt(const QRectF& visible, double contentHeight) const {
    const CollectionDataSource* source = geometry_.source();
    if (!source || source->count() == 0 || contentHeight <= 1) return std::nullopt;
    int best = -1;
    QRectF bestFrame;
    const double top = visible.top();
    // Saved at every scroll step: the row lies in the first line of cells below the top, within a
    // header and a cell of it, so only that strip is looked at.
    QRectF strip = visible;
    strip.setHeight(std::min(visible.height(), geometry_.layout().tile().height() + BrowserFlowLayout::headerHeight + 1));
    for (const auto& cell : geometry_.cellsIn(strip)) {
        // Cells that end at or above the visible top are passed over; of the rest the lowest row
        // becomes the anchor.
        if (cell.frame.bottom() <= top) continue;
        if (best < 0 || cell.row < best) best = cell.row, bestFrame = cell.frame;
    }
    if (best < 0) return std::nullopt;
    // A top of 600 over a cell at 553 gives 47; the offset is negative when the cell starts below
    // the top, as under a header.
    return BrowserPlace{source->id(best), top - bestFrame.top()};
}

void CollectionPlaces::save(std::optional<BrowserPlace> place) {
    // While a place is still pending nothing is saved, or the list's position before the restore
    // would overwrite it.
    if (!places_ || name_.empty() || pending_ || !place) return;
    (*places_)[name_] = *place;
}

std::optional<int> CollectionPlaces::topOf(const BrowserPlace& place) const {
    const CollectionDataSource* source = geometry_.source();
    if (!source) return std::nullopt;
    const int row = source->rowOf(place.anchor);
    if (row < 0) return std::nullopt;
    // Reverses placeAt with the anchor's present frame, so the place follows the row when it has
    // moved.
    return int(std::lround(geometry_.frame(row).top() + place.offset));
}

bool CollectionPlaces::restore(bool isNewList, const std::function<void(int top)>& scrollTo) {
    const CollectionDataSource* source = geometry_.source();
    if (!pending_ || !source) return false;
    if (clock_() - pendingSince_ >= pendingLimit) {
        pending_.reset();
        return false;
    }
    const auto top = topOf(*pending_);
    if (!top) {
        // A new list that has rows but not the anchor ends the wait; otherwise the place stays
        // pending for a later call, until the time limit.
        if (isNewList && source->count() > 0) pending_.reset();
        return false;
    }
    // Taken off first: the scroll saves the place it reaches.
    pending_.reset();
    scrollTo(*top);
    restoredForRows_ = true;
    return true;
}

} // namespace shrinkwell
