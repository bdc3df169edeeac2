/*
 * Swaps a row a caller still holds for the list's current one, rechecking the id at the position
 * found.
 */
#include "lists/MediaRowValues.h"

namespace shrinkwell {

MediaRowPtr MediaRowValues::latest(const MediaRowPtr& row) const {
    if (!row) return row;
    auto at = positions_->find(*row);
    const auto& rows = *rows_;
    if (!at || *at >= rows.size() || rows[*at]->id != row->id) return row;
    return rows[*at];
}

} // namespace shrinkwell
