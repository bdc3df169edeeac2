#pragma once
// What is selected in a collection, and how clicks and keys change it. The selection is a set of
// row ids, so it survives re-sorting and refreshes; the anchor of a range and the current row are
// row indexes, forgotten when the rows are laid out anew.
#include "appmodel/collection/CollectionRows.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class CollectionSelection {
public:
    using Ids = std::set<std::string>;
    // How a click or a move treats what was selected before.
    enum class Click { only, toggle, range, addRange };

    explicit CollectionSelection(const CollectionRows* rows = nullptr) : rows_(rows) {}
    void setRows(const CollectionRows* rows) { rows_ = rows; }

    const Ids& ids() const { return ids_; }
    bool contains(const std::string& id) const { return ids_.count(id) > 0; }
    int anchor() const { return anchor_; }
    int current() const { return current_; }

    // From the host; false when nothing changed. A single listed id becomes the anchor and current row.
    bool assign(Ids ids);
    // The row of the one selected id when it is listed.
    std::optional<int> singleRow() const;
    // A click on a row (-1: empty space, which clears unless a modifier keeps the selection);
    // false when nothing changed.
    bool click(int row, Click kind);
    // A right click or a menu on a row: an unselected row becomes the selection, a selected one
    // keeps it; false when nothing changed.
    bool pointAt(int row);
    // What a move of the current row selects: that row alone, or the range from the anchor.
    enum class Move : bool { select, extend };
    // The current row moves to `row` (clamped to the rows). False without rows.
    bool moveTo(int row, Move move);
    void selectAll();
    // Rows were laid out anew: their indexes no longer name the anchor and current row.
    void forgetRows() { anchor_ = current_ = -1; }

    // The selected ids in display order.
    std::vector<std::string> ordered() const;
    // The selected ids that are listed now (a search may hide some).
    Ids listed() const;

private:
    // Whether a range replaces the selection or joins it.
    enum class Range : bool { replace, add };
    void selectRange(int from, int to, Range range);

    const CollectionRows* rows_;
    Ids ids_;
    int anchor_ = -1;
    int current_ = -1;
};

} // namespace shrinkwell
