#pragma once
// Where the Up and Down keys lead in a grid drawn in sections: to the item drawn above or below, in
// the same column where that line reaches it, else to that line's last item.
#include <vector>

namespace shrinkwell::GridSteps {

// `starts`: the first row of each section; `count`: all rows; `columns`: items per line. `lines`
// is +1 for Down, -1 for Up. Past the last line Down leads to the last row, past the first Up to the first.
int vertical(const std::vector<int>& starts, int count, int columns, int row, int lines);

} // namespace shrinkwell::GridSteps
