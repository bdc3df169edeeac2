#pragma once
// Search, comparison, sorting and the merge of new rows into a list's present order.
#include "lists/MediaRow.h"
#include "lists/MediaSort.h"

#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell::MediaOrdering {

struct Result {
    std::vector<MediaRowPtr> rows;
    bool isRebuilt = false; // sorted anew rather than carried over
    int hiddenCount = 0;
};

// The items whose file name contains the trimmed search text, ignoring case; all of them for an
// empty text.
std::vector<MediaItem> filter(const std::vector<MediaItem>& items, std::string_view search);

// <0 when a comes first in ascending order, >0 when b does, 0 when the key cannot tell them apart.
int compare(const MediaRow& a, const MediaRow& b, MediaSortKey key);

// Whether a goes before b: by the sort, then by id ascending whatever the direction.
bool before(const MediaRow& a, const MediaRow& b, const MediaSort& sort);

std::vector<MediaRowPtr> sorted(std::vector<MediaRowPtr> rows, const MediaSort& sort);

// Keeps the rows whose ids were in `previous` in that order (a repeated id keeps its first place)
// and inserts new rows where a binary search over the kept rows places them; sorts everything
// anew when there was no previous order or more than 64 rows are new. Only the ids of `previous`
// count.
Result merged(const std::vector<MediaRowPtr>& previous, std::vector<MediaRowPtr> rows, const MediaSort& sort);

inline constexpr std::size_t mostInsertedRows = 64;

} // namespace shrinkwell::MediaOrdering
