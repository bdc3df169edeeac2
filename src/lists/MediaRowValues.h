#pragma once
// The rows of a list as they stand now, with their positions: changed in place when only values
// change, so a view can redraw one row without the list being republished.
#include "lists/MediaRow.h"
#include "lists/RowIdIndex.h"
#include "runtime/Signal.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

// The place of each row id in one published order. Keeps the rows it was made from, so it stays
// valid while the list moves on; of equal ids the later place wins.
class RowPositions {
public:
    RowPositions() = default;
    explicit RowPositions(std::vector<MediaRowPtr> rows) : rows_(std::move(rows)), index_(rows_) {}
    RowPositions(const RowPositions&) = delete;
    RowPositions& operator=(const RowPositions&) = delete;

    std::optional<std::size_t> find(std::string_view id) const { return index_.find(id); }
    std::optional<std::size_t> find(const MediaRow& row) const { return index_.find(row); }
    std::size_t size() const { return rows_.size(); }

private:
    std::vector<MediaRowPtr> rows_;
    RowIdIndex index_;
};

// Main thread only. Written by its list, which sends `willChange` just before each change.
class MediaRowValues {
public:
    const std::vector<MediaRowPtr>& rows() const { return *rows_; }
    const RowPositions& positions() const { return *positions_; }
    // The newest row with the same id, or the given row when the list no longer holds it there.
    MediaRowPtr latest(const MediaRowPtr& row) const;

    Signal<> willChange;

private:
    friend class MediaListModel;
    // Lent to the refresh that is preparing as its previous rows, so a refresh copies no row on
    // the main thread; changed in place only while no refresh holds it.
    std::shared_ptr<std::vector<MediaRowPtr>> rows_ = std::make_shared<std::vector<MediaRowPtr>>();
    std::shared_ptr<const RowPositions> positions_ = std::make_shared<const RowPositions>();
};

} // namespace shrinkwell
