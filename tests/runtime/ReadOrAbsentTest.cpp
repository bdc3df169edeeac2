/*
 * Checks which outcomes of a read readOrAbsent turns into an empty optional and which it lets
 * through.
 */
#include "runtime/ReadOrAbsent.h"

#include <gtest/gtest.h>

#include <vector>

namespace shrinkwell {
namespace {

TEST(ReadOrAbsent, AFailedReadIsAbsentButCancellationPassesThrough) {
    EXPECT_EQ(readOrAbsent([] { return std::vector<int>{1, 2}; }), (std::vector<int>{1, 2}));
    // The body only throws, so without the stated int it would return void, leaving the optional
    // no value type.
    EXPECT_EQ(readOrAbsent([]() -> int { throw Error("unreadable"); }), std::nullopt);
    EXPECT_EQ(readOrAbsent([]() -> int { throw std::out_of_range("short file"); }), std::nullopt);
    EXPECT_THROW(readOrAbsent([]() -> int { throw CancelledError(); }), CancelledError);
}

} // namespace
} // namespace shrinkwell
