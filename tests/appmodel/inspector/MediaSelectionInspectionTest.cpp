// The inspector follows a list change only when it names a selected item or starts the list over.
#include "appmodel/inspector/MediaSelectionInspection.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Runs a table of list changes against the selection a and b: a removed, inserted, moved or
// updated id counts when it is selected, even beside ids that are not, and a reset counts without
// naming one.
TEST(MediaSelectionInspection, OnlyChangesOfSelectedRowsOrAResetChangeWhatIsShown) {
    const std::set<std::string> selection{"a", "b"};
    struct Case {
        const char* name;
        MediaListChange change;
        bool changes;
    };
    const Case cases[] = {
        {"nothing", {}, false},
        {"a reset", {.reset = true}, true},
        {"other rows everywhere", {.removed = {"x"}, .inserted = {"y"}, .moved = {"z"}, .updated = {"w"}}, false},
        {"a selected row removed", {.removed = {"x", "a"}}, true},
        {"a selected row inserted", {.inserted = {"b"}}, true},
        {"a selected row moved", {.moved = {"a"}}, true},
        {"a selected row updated", {.updated = {"y", "b"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MediaSelectionInspection::isChangedBy(c.change, selection), c.changes);
    }
    // With an empty selection no id can match, so an update of a, which is selected in the table
    // above, counts for nothing here.
    EXPECT_FALSE(MediaSelectionInspection::isChangedBy({.updated = {"a"}}, {})) << "nothing selected";
}

} // namespace
} // namespace shrinkwell
