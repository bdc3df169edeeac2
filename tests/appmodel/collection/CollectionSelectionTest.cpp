#include "appmodel/collection/CollectionSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace shrinkwell;

namespace {

// Rows named "r0", "r1", … in an order the test may change, as a refresh or a new sort does.
struct ListedRows : CollectionRows {
    std::vector<std::string> ids;
    explicit ListedRows(int count) {
        for (int i = 0; i < count; ++i) ids.push_back("r" + std::to_string(i));
    }
    int count() const override { return int(ids.size()); }
    const std::string& id(int row) const override { return ids[std::size_t(row)]; }
    int rowOf(const std::string& id) const override {
        const auto at = std::find(ids.begin(), ids.end(), id);
        return at == ids.end() ? -1 : int(at - ids.begin());
    }
};

using Ids = CollectionSelection::Ids;
using Click = CollectionSelection::Click;

} // namespace

TEST(CollectionSelection, ClicksSelectToggleAndExtendFromTheAnchor) {
    struct Step {
        int row;
        Click kind;
        Ids expected;
        int anchor;
    };
    // One sequence: each click starts from what the one before left.
    const Step steps[] = {
        {2, Click::only, {"r2"}, 2},
        {5, Click::toggle, {"r2", "r5"}, 5},
        {2, Click::toggle, {"r5"}, 2},          // toggles off, yet anchors there
        {4, Click::range, {"r2", "r3", "r4"}, 2}, // from the anchor, replacing
        {0, Click::addRange, {"r0", "r1", "r2", "r3", "r4"}, 2},
        {7, Click::only, {"r7"}, 7},
        {6, Click::range, {"r6", "r7"}, 7}, // a range runs upwards as well
        {-1, Click::toggle, {"r6", "r7"}, 7}, // empty space with a modifier keeps the selection
        {-1, Click::only, {}, 7},              // and without one clears it
    };
    ListedRows rows(10);
    CollectionSelection selection(&rows);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.row);
        selection.click(step.row, step.kind);
        EXPECT_EQ(selection.ids(), step.expected);
        EXPECT_EQ(selection.anchor(), step.anchor);
    }
    EXPECT_FALSE(selection.click(-1, Click::only)) << "clearing nothing changes nothing";
}

TEST(CollectionSelection, AShiftedMoveWithoutAnAnchorStartsWhereItLands) {
    ListedRows rows(10);
    CollectionSelection selection(&rows);
    EXPECT_TRUE(selection.moveTo(3, CollectionSelection::Move::extend));
    EXPECT_EQ(selection.ids(), (Ids{"r3"}));
    selection.moveTo(5, CollectionSelection::Move::extend);
    EXPECT_EQ(selection.ids(), (Ids{"r3", "r4", "r5"}));
    selection.moveTo(99, CollectionSelection::Move::select); // past the end: the last row
    EXPECT_EQ(selection.ids(), (Ids{"r9"}));
    EXPECT_EQ(selection.current(), 9);
    ListedRows none(0);
    CollectionSelection empty(&none);
    EXPECT_FALSE(empty.moveTo(0, CollectionSelection::Move::select));
}

TEST(CollectionSelection, PointingKeepsASelectedRowAndReplacesForAnother) {
    ListedRows rows(6);
    CollectionSelection selection(&rows);
    selection.click(1, Click::only);
    selection.click(3, Click::toggle);
    EXPECT_FALSE(selection.pointAt(3));
    EXPECT_EQ(selection.ids(), (Ids{"r1", "r3"}));
    EXPECT_TRUE(selection.pointAt(4));
    EXPECT_EQ(selection.ids(), (Ids{"r4"}));
    EXPECT_FALSE(selection.pointAt(-1));
}

TEST(CollectionSelection, IdsSurviveARefreshThatReordersAndHidesRows) {
    ListedRows rows(8);
    CollectionSelection selection(&rows);
    selection.click(5, Click::only);
    selection.click(7, Click::range);
    selection.click(1, Click::toggle);
    EXPECT_EQ(selection.ordered(), (std::vector<std::string>{"r1", "r5", "r6", "r7"}));

    // Largest first, and a search hides r6.
    std::reverse(rows.ids.begin(), rows.ids.end());
    rows.ids.erase(std::find(rows.ids.begin(), rows.ids.end(), "r6"));
    selection.forgetRows();
    EXPECT_EQ(selection.ids(), (Ids{"r1", "r5", "r6", "r7"}));
    EXPECT_EQ(selection.ordered(), (std::vector<std::string>{"r7", "r5", "r1"}));
    EXPECT_EQ(selection.listed(), (Ids{"r1", "r5", "r7"}));
    // The old anchor's index names another row now: a shifted click starts afresh.
    selection.click(2, Click::range);
    EXPECT_EQ(selection.ids(), (Ids{rows.ids[2]}));
}

TEST(CollectionSelection, TheHostsSelectionAnchorsOnlyASingleListedId) {
    ListedRows rows(5);
    CollectionSelection selection(&rows);
    EXPECT_TRUE(selection.assign({"r3"}));
    EXPECT_EQ(selection.singleRow(), 3);
    EXPECT_EQ(selection.anchor(), 3);
    EXPECT_FALSE(selection.assign({"r3"}));
    EXPECT_TRUE(selection.assign({"gone"}));
    EXPECT_EQ(selection.singleRow(), std::nullopt);
    EXPECT_EQ(selection.anchor(), 3);
    selection.selectAll();
    EXPECT_EQ(selection.ids().size(), 5u);
}
