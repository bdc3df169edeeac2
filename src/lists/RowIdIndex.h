#pragma once
// Where each id stands in one vector of rows, kept in a single open-addressed table: a refresh of
// a long list indexes every row without allocating per row.
#include "lists/MediaRow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace shrinkwell {

class RowIdIndex {
public:
    RowIdIndex() = default;
    // Refers to `rows`, which must outlive the index unchanged. Of equal ids the later one wins.
    explicit RowIdIndex(const std::vector<MediaRowPtr>& rows);

    std::optional<std::size_t> find(std::string_view id) const;
    // The same for a row's id, with the hash the row keeps.
    std::optional<std::size_t> find(const MediaRow& row) const;

private:
    std::optional<std::size_t> find(std::string_view id, std::size_t hash, const MediaRow* row) const;

    const std::vector<MediaRowPtr>* rows_ = nullptr;
    struct Slot {
        std::uint32_t row = 0; // index + 1; 0 is free
        std::uint32_t tag = 0; // low bits of the id's hash, to pass over most other ids unread
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

} // namespace shrinkwell
