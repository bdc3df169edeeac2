#pragma once
// One row that comes, goes or moves while every other row keeps its order, so a view of 100,000
// rows shifts the rows it holds instead of laying them all out again.

namespace shrinkwell {

struct RowStep {
    enum class Kind { insert, remove, move };
    Kind kind = Kind::insert;
    int row = 0; // insert: the row it takes; remove and move: the row it leaves
    int to = 0;  // move: the row it takes once the others closed up behind it
    bool operator==(const RowStep&) const = default;
};

} // namespace shrinkwell
