/*
 * Checks an updater that has no feed: it offers no check, keeps no automatic setting, and while an
 * encoding runs turns down scheduled checks alone.
 */
#include "appmodel/AppUpdater.h"

#include <gtest/gtest.h>

using namespace shrinkwell;

TEST(AppUpdater, WithoutAFeedOffersNoCheckAndStoresNoSetting) {
    AppUpdater updater;
    int announcements = 0;
    auto watch = updater.willChange.connect([&] { ++announcements; });
    EXPECT_FALSE(updater.canCheckForUpdates());
    updater.setChecksAutomatically(true);
    // The setter announces once although the value is not kept, so a watcher has to read the
    // setting again.
    EXPECT_EQ(announcements, 1);
    EXPECT_FALSE(updater.checksAutomatically());
}

TEST(AppUpdater, RefusesOnlyBackgroundChecksWhileEncoding) {
    using Kind = AppUpdater::CheckKind;
    struct Case {
        Kind kind;
        bool encoding;
        bool refused;
    };
    const Case cases[] = {
        {Kind::scheduled, true, true},        {Kind::scheduled, false, false},
        {Kind::userInitiated, true, false},   {Kind::informationOnly, true, false},
    };
    for (const auto& c : cases) {
        // The trace number tells the rounds apart: the tens hold the kind's value, the last digit
        // is 1 while encoding.
        SCOPED_TRACE(int(c.kind) * 10 + c.encoding);
        AppUpdater updater;
        updater.isEncoding = [&] { return c.encoding; };
        const auto refusal = updater.refusal(c.kind);
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (refusal) {
            EXPECT_EQ(*refusal, "Encoding is in progress");
        }
    }
}
