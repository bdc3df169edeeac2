#include "ui/collection/CollectionPlaces.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

bool CollectionPlaces::setStore(std::map<std::string, BrowserPlace>* places, std::string name,
                                std::optional<BrowserPlace> leaving) {
    if (places == places_ && name == name_) return false;
    save(std::move(leaving));
    places_ = places;
    name_ = std::move(name);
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
        if (cell.frame.bottom() <= top) continue;
        if (best < 0 || cell.row < best) best = cell.row, bestFrame = cell.frame;
    }
    if (best < 0) return std::nullopt;
    return BrowserPlace{source->id(best), top - bestFrame.top()};
}

void CollectionPlaces::save(std::optional<BrowserPlace> place) {
    if (!places_ || name_.empty() || restoring_ || !place) return;
    (*places_)[name_] = *place;
}

std::optional<int> CollectionPlaces::topOf(const BrowserPlace& place) const {
    const CollectionDataSource* source = geometry_.source();
    if (!source) return std::nullopt;
    const int row = source->rowOf(place.anchor);
    if (row < 0) return std::nullopt;
    return int(std::lround(geometry_.frame(row).top() + place.offset));
}

void CollectionPlaces::restore(const std::function<void(int top)>& scrollTo) {
    if (!geometry_.source()) return;
    restoring_ = true;
    int top = 0;
    if (places_ && !name_.empty())
        if (auto it = places_->find(name_); it != places_->end()) top = topOf(it->second).value_or(0);
    scrollTo(top);
    restoring_ = false;
}

} // namespace shrinkwell
