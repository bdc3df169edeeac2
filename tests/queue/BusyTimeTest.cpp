// The time covered by overlapping spans, as spans come and go in any order.
#include "queue/BusyTime.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace shrinkwell;

namespace {

// Counts tick by tick: spans lie within [0, 200).
std::int64_t coveredByCount(const std::vector<BusyTime::Span>& spans) {
    std::int64_t covered = 0;
    for (std::int64_t tick = 0; tick < 200; ++tick)
        for (const auto& [from, to] : spans)
            if (from <= tick && tick < to) {
                ++covered;
                break;
            }
    return covered;
}

} // namespace

TEST(BusyTime, CoversWhatAnySpanCoversAsSpansComeAndGo) {
    std::mt19937 random(7);
    BusyTime busy;
    std::vector<BusyTime::Span> held;
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        if (held.empty() || random() % 3 != 0) {
            const std::int64_t from = random() % 190;
            // Some spans are empty, some repeat, some touch others.
            const BusyTime::Span span{from, from + std::int64_t(random() % 12)};
            busy.add(span);
            if (span.second > span.first) held.push_back(span);
        } else {
            const auto at = held.begin() + std::ptrdiff_t(random() % held.size());
            busy.remove(*at);
            held.erase(at);
        }
        ASSERT_EQ(busy.covered(), coveredByCount(held));
    }
    busy.remove({500, 600}); // never added
    EXPECT_EQ(busy.covered(), coveredByCount(held));
}
