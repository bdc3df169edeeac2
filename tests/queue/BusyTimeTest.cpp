// The time covered by overlapping spans, as spans come and go in any order.
#include "queue/BusyTime.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace shrinkwell;

namespace {

// Counts tick by tick: spans lie within [0, 200).
std::int64_t coveredByCount(const std::vector<BusyTime::Span>& spans) {
    // A slow but obvious count to compare with. A span includes its start but not its end, so {0,
    // 10} and {10, 20} cover 20 ticks, and the break counts a tick once however many spans share
    // it.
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

// Runs that share a start or an end, touch, nest or repeat, added and taken away in turn: the time
// covered after each step.
TEST(BusyTime, CoversTiedNestedAndTouchingSpans) {
    struct Step {
        bool add;
        BusyTime::Span span;
        std::int64_t covered;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the first case the four runs reach 10, 12, 15 and 11. Taking away the longest leaves 12,
    // taking away {0, 10} changes nothing because {0, 12} still covers it, and only without {0,
    // 12} does the time fall to 11. An implementation that kept a single end for each start would
    // fail here.
    const Case cases[] = {
        {"four runs start together",
         {{true, {0, 10}, 10}, {true, {0, 12}, 12}, {true, {0, 15}, 15}, {true, {0, 11}, 15},
          {false, {0, 15}, 12}, {false, {0, 10}, 12}, {false, {0, 12}, 11}, {false, {0, 11}, 0}}},
        {"runs end together",
         {{true, {5, 20}, 15}, {true, {10, 20}, 15}, {true, {0, 20}, 20}, {false, {0, 20}, 15}, {false, {5, 20}, 10}}},
        {"touching runs form one stretch; the middle one leaves a gap",
         {{true, {0, 10}, 10}, {true, {20, 30}, 20}, {true, {10, 20}, 30}, {false, {10, 20}, 20}, {true, {5, 25}, 30}}},
        {"a run inside another",
         {{true, {0, 100}, 100}, {true, {40, 60}, 100}, {false, {0, 100}, 20}, {true, {50, 70}, 30}}},
        {"the same run twice counts once and stays until both left",
         {{true, {3, 9}, 6}, {true, {3, 9}, 6}, {false, {3, 9}, 6}, {false, {3, 9}, 0}}},
        {"empty, reversed and never added runs change nothing",
         {{true, {4, 4}, 0}, {true, {9, 2}, 0}, {true, {1, 5}, 4}, {false, {1, 6}, 4}, {false, {4, 4}, 4}, {false, {9, 2}, 4}}},
        {"a run ending where another starts, the first taken away",
         {{true, {0, 5}, 5}, {true, {5, 8}, 8}, {false, {0, 5}, 3}, {true, {-10, 0}, 13}, {false, {5, 8}, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BusyTime busy;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = c.steps[i];
            if (step.add) busy.add(step.span);
            else busy.remove(step.span);
            EXPECT_EQ(busy.covered(), step.covered);
        }
    }
}

TEST(BusyTime, CoversWhatAnySpanCoversAsSpansComeAndGo) {
    // The fixed seed makes the same sequence on every run, so a failing step can be repeated.
    std::mt19937 random(7);
    BusyTime busy;
    std::vector<BusyTime::Span> held;
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        // About two steps in three add a span, so the set tends to grow and overlaps become
        // common. Starts stay below 190 and lengths below 12, so the latest end is 200, the limit
        // of the count.
        if (held.empty() || random() % 3 != 0) {
            const std::int64_t from = random() % 190;
            // Some spans are empty, some repeat, some touch others.
            const BusyTime::Span span{from, from + std::int64_t(random() % 12)};
            busy.add(span);
            // Empty spans are not remembered, so whatever is picked for removal below was really
            // added.
            if (span.second > span.first) held.push_back(span);
        } else {
            const auto at = held.begin() + std::ptrdiff_t(random() % held.size());
            busy.remove(*at);
            // Erases one entry only: an equal span added twice has to stay covered until its
            // second copy goes too.
            held.erase(at);
        }
        ASSERT_EQ(busy.covered(), coveredByCount(held));
    }
    // Lies outside the counted ticks and was never added, so removing it must leave the result as
    // it was.
    busy.remove({500, 600}); // never added
    EXPECT_EQ(busy.covered(), coveredByCount(held));
}
