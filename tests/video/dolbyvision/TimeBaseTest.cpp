/*
 * Time base text is split at slashes with empty pieces ignored, and is accepted only when exactly
 * two positive whole numbers remain.
 */
#include "video/dolbyvision/TimeBase.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

TEST(TimeBase, ReadsTwoPositiveIntegersAroundASlash) {
    // The twenty-digit denominator does not fit in 64 bits, so it must be refused, not wrapped.
    struct Case {
        const char* text;
        std::optional<TimeBase> expected;
    } cases[] = {{"1/600", TimeBase{1, 600}},
                 {"1//600", TimeBase{1, 600}},
                 {"/1001/30000/", TimeBase{1001, 30000}},
                 {"0/600", std::nullopt},
                 {"-1/600", std::nullopt},
                 {"1/600/2", std::nullopt},
                 {"30000", std::nullopt},
                 {"1/abc", std::nullopt},
                 {"1/ 600", std::nullopt},
                 {"1/99999999999999999999", std::nullopt},
                 {"", std::nullopt}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TimeBase::parse(c.text), c.expected);
    }
    // 900 ticks of 1/600 second: 900 * 1 / 600 = 1.5.
    EXPECT_DOUBLE_EQ((TimeBase{1, 600}.seconds(900)), 1.5);
}

} // namespace
} // namespace shrinkwell
