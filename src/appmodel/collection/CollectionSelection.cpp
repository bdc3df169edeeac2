/*
 * Keeps the selection as ids and turns each gesture on a row index into an edit of that set: the
 * row is checked against the rows, its id looked up, the set changed and the anchor and current
 * row moved. Range gestures run from the anchor, which an earlier plain click, toggle or move left
 * behind. Without rows, clicks and moves change nothing and return false.
 */
#include "appmodel/collection/CollectionSelection.h"

#include <algorithm>

namespace shrinkwell {

// The ids are stored before `singleRow` is asked, since it reads them. With none or several ids
// the anchor and current row stay as they were.
bool CollectionSelection::assign(Ids ids) {
    if (ids == ids_) return false;
    ids_ = std::move(ids);
    if (const auto row = singleRow()) anchor_ = current_ = *row;
    return true;
}

std::optional<int> CollectionSelection::singleRow() const {
    if (ids_.size() != 1 || !rows_) return std::nullopt;
    const int row = rows_->rowOf(*ids_.begin());
    return row >= 0 ? std::optional(row) : std::nullopt;
}

bool CollectionSelection::click(int row, Click kind) {
    if (!rows_) return false;
    if (row < 0 || row >= rows_->count()) {
        // Outside the rows only a plain click acts, and only when there is something to clear; the
        // anchor and current row stay.
        if (kind != Click::only || ids_.empty()) return false;
        ids_.clear();
        return true;
    }
    const std::string& id = rows_->id(row);
    switch (kind) {
    case Click::range:
    case Click::addRange:
        // With no anchor the range is the clicked row alone.
        selectRange(anchor_ >= 0 ? anchor_ : row, row, kind == Click::addRange ? Range::add : Range::replace);
        break;
    case Click::toggle:
        // `erase` returns 0 when the id was not selected, and only then is it inserted.
        if (!ids_.erase(id)) ids_.insert(id);
        anchor_ = row;
        break;
    case Click::only:
        ids_ = {id};
        anchor_ = row;
        break;
    }
    current_ = row;
    return true;
}

bool CollectionSelection::pointAt(int row) {
    if (!rows_ || row < 0 || row >= rows_->count() || contains(rows_->id(row))) return false;
    ids_ = {rows_->id(row)};
    anchor_ = current_ = row;
    return true;
}

bool CollectionSelection::moveTo(int row, Move move) {
    // The empty case has to leave first: `std::clamp` needs its upper bound, count - 1, to be no
    // less than 0.
    if (!rows_ || rows_->count() == 0) return false;
    row = std::clamp(row, 0, rows_->count() - 1);
    if (move == Move::extend) {
        if (anchor_ < 0) anchor_ = row;
        selectRange(anchor_, row, Range::replace);
    } else {
        ids_ = {rows_->id(row)};
        anchor_ = row;
    }
    current_ = row;
    return true;
}

void CollectionSelection::selectAll() {
    ids_.clear();
    if (!rows_) return;
    for (int row = 0; row < rows_->count(); ++row) ids_.insert(rows_->id(row));
}

void CollectionSelection::selectRange(int from, int to, Range range) {
    if (range == Range::replace) ids_.clear();
    // Works in both directions: from 7 to 3 selects rows 3 to 7. Both ends must be valid rows, as
    // nothing is checked here.
    for (int row = std::min(from, to); row <= std::max(from, to); ++row) ids_.insert(rows_->id(row));
}

std::vector<std::string> CollectionSelection::ordered() const {
    std::vector<std::pair<int, std::string>> rows;
    if (rows_)
        for (const auto& id : ids_)
            if (const int row = rows_->rowOf(id); row >= 0) rows.emplace_back(row, id);
    // Pairs compare by row first, which gives display order rather than the set's order by id.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& [row, id] : rows) out.push_back(id);
    return out;
}

CollectionSelection::Ids CollectionSelection::listed() const {
    Ids shown;
    if (!rows_) return shown;
    for (const std::string& id : ids_)
        if (rows_->rowOf(id) >= 0) shown.insert(id);
    return shown;
}

} // namespace shrinkwell
