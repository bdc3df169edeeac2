#include "lists/MediaRowValues.h"

namespace shrinkwell {

MediaRowPtr MediaRowValues::latest(const MediaRowPtr& row) const {
    if (!row) return row;
    auto at = positions_->find(*row);
    if (!at || *at >= rows_.size() || rows_[*at]->id != row->id) return row;
    return rows_[*at];
}

} // namespace shrinkwell
