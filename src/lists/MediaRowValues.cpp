#include "lists/MediaRowValues.h"

namespace shrinkwell {

MediaRowPtr MediaRowValues::latest(const MediaRowPtr& row) const {
    if (!row) return row;
    auto it = positions_->find(row->id);
    if (it == positions_->end() || it->second >= rows_.size() || rows_[it->second]->id != row->id) return row;
    return rows_[it->second];
}

} // namespace shrinkwell
