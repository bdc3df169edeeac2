#pragma once
// The rows of a list as they stand now, with their positions: changed in place when only values
// change, so a view can redraw one row without the list being republished.
#include "lists/MediaRow.h"
#include "runtime/Signal.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

using RowPositions = std::unordered_map<std::string, std::size_t>;

// Main thread only. Written by its list, which sends `willChange` just before each change.
class MediaRowValues {
public:
    const std::vector<MediaRowPtr>& rows() const { return rows_; }
    const RowPositions& positions() const { return *positions_; }
    // The newest row with the same id, or the given row when the list no longer holds it there.
    MediaRowPtr latest(const MediaRowPtr& row) const;

    Signal<> willChange;

private:
    friend class MediaListModel;
    std::vector<MediaRowPtr> rows_;
    std::shared_ptr<const RowPositions> positions_ = std::make_shared<const RowPositions>();
};

} // namespace shrinkwell
