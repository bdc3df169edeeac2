#pragma once
// Where each list of a collection was scrolled to, kept under the list's name, so that coming back
// to a list shows what it showed. A place is a row id and how far above the visible top that row's
// cell begins, so it holds while rows come and go above it. Coming back, the place waits for its row
// to arrive, for 10 seconds at most: rows that arrive later than that start where they are.
#include "lists/MediaListModel.h"
#include "ui/collection/CollectionGeometry.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace shrinkwell {

class CollectionPlaces {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::seconds pendingLimit{10};

    explicit CollectionPlaces(const CollectionGeometry& geometry) : geometry_(geometry) {}

    // Where places are kept and under which name; false when neither changed. Otherwise `leaving`,
    // the place shown now, is kept under the old name first, and the new name's place waits to be
    // restored.
    bool setStore(std::map<std::string, BrowserPlace>* places, std::string name, std::optional<BrowserPlace> leaving);
    // The place of the visible area: its first row whose cell's bottom lies below the area's top.
    // None without rows or content.
    std::optional<BrowserPlace> placeAt(const QRectF& visible, double contentHeight) const;
    // Keeps `place` under the name, unless a place waits to be restored.
    void save(std::optional<BrowserPlace> place);
    // New rows: what was restored was restored for the old ones.
    void rowsChanged() { restoredForRows_ = false; }
    // Scrolls to the waiting place through `scrollTo` once its row is listed. A place that waited too
    // long is given up, and so is one whose row is missing from new rows (`isNewList`); otherwise it
    // goes on waiting, as the rows may not have arrived yet. True when it scrolled.
    bool restore(bool isNewList, const std::function<void(int top)>& scrollTo);
    // A place was restored for these rows or still waits: a new order keeps the scroll where it is.
    bool holdsScroll() const { return restoredForRows_ || pending_.has_value(); }
    bool isPending() const { return pending_.has_value(); }
    // The scroll top that shows `place` again, when its row is listed.
    std::optional<int> topOf(const BrowserPlace& place) const;
    // Tests run the waiting on a clock of their own.
    void setClock(Clock clock) { clock_ = std::move(clock); }

private:
    const CollectionGeometry& geometry_;
    std::map<std::string, BrowserPlace>* places_ = nullptr;
    std::string name_;
    std::optional<BrowserPlace> pending_;
    std::chrono::steady_clock::time_point pendingSince_;
    bool restoredForRows_ = false;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};

} // namespace shrinkwell
