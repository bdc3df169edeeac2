/*
 * Checks how long a connected slot goes on receiving: until its Connection leaves scope or is
 * disconnected, even from inside a running emission, and what a Connection reports once its Signal
 * is gone.
 */
#include "runtime/Signal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace shrinkwell;

TEST(Signal, DeliversToConnectedSlotsUntilTheirConnectionEnds) {
    Signal<int, const std::string&> changed;
    std::string log;
    auto a = changed.connect([&](int n, const std::string& s) { log += "a" + std::to_string(n) + s; });
    {
        auto b = changed.connect([&](int n, const std::string&) { log += "b" + std::to_string(n); });
        changed.emit(1, "x");
    }
    changed(2, "y");
    a.disconnect();
    changed(3, "z");
    // b's scope ends before the emission of 2, and a is disconnected before that of 3, which
    // therefore leaves nothing in the log.
    EXPECT_EQ(log, "a1xb1a2y");
    EXPECT_EQ(changed.slotCount(), 0u);
}

TEST(Signal, SlotsMayDisconnectThemselvesAndOthersDuringEmission) {
    Signal<> fired;
    int first = 0, second = 0, third = 0;
    // Declared ahead of the slots because the first one reaches c1 and c3 by reference.
    Connection c1, c2, c3;
    c1 = fired.connect([&] {
        ++first;
        c1.disconnect(); // itself
        c3.disconnect(); // a later slot of the same emission
    });
    c2 = fired.connect([&] { ++second; });
    c3 = fired.connect([&] { ++third; });
    fired();
    fired();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 0);
}

TEST(Signal, ConnectionMayOutliveItsSignal) {
    Connection c;
    {
        Signal<> s;
        c = s.connect([] {});
    }
    c.disconnect(); // must not touch the destroyed signal
    EXPECT_FALSE(c.connected());
}
