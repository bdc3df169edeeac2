/*
 * Maps row ids to positions by linear probing: the low hash bits pick the first slot, and both
 * building and lookup step forward, wrapping round, until they meet the id or a free slot. A
 * lookup by text hashes the id itself, so it finds a row only if idHash was made the same way.
 */
#include "lists/RowIdIndex.h"

#include <functional>

namespace shrinkwell {

RowIdIndex::RowIdIndex(const std::vector<MediaRowPtr>& rows) : rows_(&rows) {
    // At most half full, so probe runs stay short.
    std::size_t size = 16;
    while (size < 2 * rows.size()) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& id = rows[i]->id;
        const std::size_t hash = rows[i]->idHash;
        const auto tag = static_cast<std::uint32_t>(hash >> 32);
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            // A repeated id reuses its slot, so the later index replaces the earlier one.
            if (slot.row == 0 || (slot.tag == tag && rows[slot.row - 1]->id == id)) {
                slot = {static_cast<std::uint32_t>(i + 1), tag};
                break;
            }
        }
    }
}

std::optional<std::size_t> RowIdIndex::find(std::string_view id) const {
    return find(id, std::hash<std::string_view>()(id), nullptr);
}

std::optional<std::size_t> RowIdIndex::find(const MediaRow& row) const { return find(row.id, row.idHash, &row); }

std::optional<std::size_t> RowIdIndex::find(std::string_view id, std::size_t hash, const MediaRow* row) const {
    if (!rows_) return std::nullopt;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
        const Slot slot = slots_[at];
        // Sizing guarantees a free slot, so this ends every miss: 9 rows get 32 slots.
        if (slot.row == 0) return std::nullopt;
        if (slot.tag != tag) continue;
        const MediaRow& held = *(*rows_)[slot.row - 1];
        if (&held == row || held.id == id) return slot.row - 1;
    }
}

} // namespace shrinkwell
