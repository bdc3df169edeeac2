#pragma once
// One row that comes or goes while every other row keeps its order, so a view of 100,000 rows
// shifts the rows it holds instead of laying them all out again.

namespace shrinkwell {

struct RowStep {
    enum class Kind { insert, remove };
    Kind kind = Kind::insert;
    int row = 0; // insert: the row it takes; remove: the row it leaves
    bool operator==(const RowStep&) const = default;
};

} // namespace shrinkwell
