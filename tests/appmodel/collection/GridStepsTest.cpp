/*
 * Checks which row a step up or down lands on when each section of a grid starts a new line. The
 * calls pass the sections' first rows, the row count, the column count, the starting row and a
 * signed number of lines.
 */
#include "appmodel/collection/GridSteps.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(GridSteps, UpAndDownLeadToTheItemDrawnAboveOrBelow) {
    // Four columns. Sections of 7, 2 and 5 rows, drawn as:
    //   0  1  2  3 |  4  5  6     (section 0)
    //   7  8                      (section 1)
    //   9 10 11 12 | 13           (section 2)
    const std::vector<int> sections{0, 7, 9};
    struct Case {
        const char* what;
        int row, lines, expected;
    };
    // A column counts from its section's first row, not from row 0. Row 10 is in column 10 − 9 =
    // 1, so one line up is row 7 + 1 = 8.
    const Case cases[] = {
        {"down within a section", 1, +1, 5},
        {"down onto a shorter line: its last item", 3, +1, 6},
        {"down from a section's last line: the next section, same column", 4, +1, 7},
        {"down into a section too short for the column: its last item", 6, +1, 8},
        {"down from a one-line section", 8, +1, 10},
        {"down from the last line: the last row", 13, +1, 13},
        {"up within a section", 13, -1, 9},
        {"up from a section's first line: the line drawn above, same column", 10, -1, 8},
        {"up into a shorter line above: its last item", 12, -1, 8},
        {"up from a one-line section: the last line above", 8, -1, 5},
        {"up from the first line: the first row", 2, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GridSteps::vertical(sections, 14, 4, c.row, c.lines), c.expected);
    }
}

TEST(GridSteps, AnUngroupedGridOrAListStepsByWholeLines) {
    const std::vector<int> one{0};
    EXPECT_EQ(GridSteps::vertical(one, 30, 6, 2, +1), 8);
    // Row 27 is on the last line, 24 to 29, so the step ends at 29 and not at 33.
    EXPECT_EQ(GridSteps::vertical(one, 30, 6, 27, +1), 29);
    EXPECT_EQ(GridSteps::vertical(one, 30, 6, 8, -1), 2);
    EXPECT_EQ(GridSteps::vertical(one, 30, 1, 4, +1), 5);
    EXPECT_EQ(GridSteps::vertical(one, 30, 1, 0, -1), 0);
    EXPECT_EQ(GridSteps::vertical({0, 0}, 0, 6, 0, +1), 0) << "no rows";
}
