#pragma once
// Where each list of a collection was scrolled to, kept under the list's name, so that coming back
// to a list shows what it showed. A place is a row id and how far above the visible top that row's
// cell begins, so it holds while rows come and go above it.
#include "lists/MediaListModel.h"
#include "ui/collection/CollectionGeometry.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace shrinkwell {

class CollectionPlaces {
public:
    explicit CollectionPlaces(const CollectionGeometry& geometry) : geometry_(geometry) {}

    // Where places are kept and under which name; false when neither changed. Otherwise `leaving`,
    // the place shown now, is kept under the old name first.
    bool setStore(std::map<std::string, BrowserPlace>* places, std::string name, std::optional<BrowserPlace> leaving);
    // The place of the visible area: its first row whose cell's bottom lies below the area's top.
    // None without rows or content.
    std::optional<BrowserPlace> placeAt(const QRectF& visible, double contentHeight) const;
    // Keeps `place` under the name, unless a place is being restored.
    void save(std::optional<BrowserPlace> place);
    // Scrolls to the kept place (the top without one) through `scrollTo`, saving nothing meanwhile.
    void restore(const std::function<void(int top)>& scrollTo);
    // The scroll top that shows `place` again, when its row is listed.
    std::optional<int> topOf(const BrowserPlace& place) const;

private:
    const CollectionGeometry& geometry_;
    std::map<std::string, BrowserPlace>* places_ = nullptr;
    std::string name_;
    bool restoring_ = false;
};

} // namespace shrinkwell
