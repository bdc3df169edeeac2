/*
 * Moves a row index one line up or down by splitting it into a section, a line and a column. It
 * tries the same section first, then the nearest section that has items, and keeps the column
 * where the line is long enough.
 */
#include "appmodel/collection/GridSteps.h"

#include <algorithm>

namespace shrinkwell::GridSteps {

namespace {

int sectionSize(const std::vector<int>& starts, int count, std::size_t section) {
    return (section + 1 < starts.size() ? starts[section + 1] : count) - starts[section];
}

} // namespace

int vertical(const std::vector<int>& starts, int count, int columns, int row, int lines) {
    if (count <= 0 || starts.empty()) return 0;
    columns = std::max(columns, 1);
    row = std::clamp(row, 0, count - 1);
    // Finds the last start not after the row, so empty sections sharing a start are passed over.
    // The starts must ascend from 0, or the subtraction would wrap.
    const std::size_t section = std::size_t(std::upper_bound(starts.begin(), starts.end(), row) - starts.begin()) - 1;
    const int item = row - starts[section], size = sectionSize(starts, count, section);
    const int column = item % columns;
    if (lines > 0) {
        // With starts {0, 5}, 9 rows and 3 columns, Down from row 2 gives 4, from row 4 gives 6;
        // Up from 6 gives 4.
        if (item + columns < size) return row + columns;
        // A shorter last line below: its last item.
        if (item / columns < (size - 1) / columns) return starts[section] + size - 1;
        for (std::size_t next = section + 1; next < starts.size(); ++next)
            if (const int n = sectionSize(starts, count, next); n > 0) return starts[next] + std::min(column, n - 1);
        return count - 1;
    }
    if (item >= columns) return row - columns;
    for (std::size_t previous = section; previous-- > 0;)
        if (const int n = sectionSize(starts, count, previous); n > 0)
            return starts[previous] + std::min((n - 1) / columns * columns + column, n - 1);
    return 0;
}

} // namespace shrinkwell::GridSteps
