// Time zone and Live playback set on a copy, with the library applying them late or never; the polls
// run on a virtual clock.
#include "library/TimeZoneAndLive.h"

#include "LibraryServiceFixture.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::photos;
using namespace shrinkwell::test;
using namespace shrinkwell::PhotoLibraryService;

namespace {


// GoogleTest builds a new fixture object for each test, so the clock starts at zero every time.
// The polls add to its count of sleeps and its elapsed time, which the tests then check.
class TimeZoneAndLiveTest : public SharedLibraryTest {
protected:
    // Resource types 1 and 9 together make a Live Photo. An empty result means the media could not
    // be generated; the callers do the skipping, because GTEST_SKIP leaves only the function it is
    // written in.
    std::string addLive() {
        auto photo = generatedPhoto();
        auto video = generatedLiveVideo();
        if (photo.empty() || video.empty()) return {};
        return addAsset(*library, {{1, photo}, {9, video}}, [](AssetCreation& c) { c.timeZoneOffset = 3600; });
    }
    VirtualClock clock;
};

} // namespace

TEST_F(TimeZoneAndLiveTest, TimeZoneIsAppliedAndReadBack) {
    auto id = addLive();
    if (id.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
    const TimePoint date = *fetch(id).creationDate;
    // An unchanged token proves that nothing was written, which the returned offset alone could
    // not show.
    const auto token = library->currentChangeToken();
    EXPECT_EQ(applyTimeZone(3600, date, id, Seconds(15), clock), 3600);
    EXPECT_EQ(library->currentChangeToken(), token) << "an offset already shown needs no change";
    // The refused offset is not an error to the caller: the result is the offset the asset still
    // has.
    EXPECT_EQ(applyTimeZone(20 * 3600, date, id, Seconds(15), clock), 3600) << "no time zone is 20 hours east";
    EXPECT_EQ(library->currentChangeToken(), token);

    EXPECT_EQ(applyTimeZone(19800, date, id, Seconds(15), clock), 19800);
    // The first read already shows the new offset, so no wait is needed.
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_EQ(timeZoneOffset(fetch(id)), 19800);

    // The offset appears after three polls. Three sleeps make 1.5 seconds, so this poll waits half
    // a second at a time.
    library->faults().setTimeZoneApply(DeferredApply::late(3));
    EXPECT_EQ(applyTimeZone(-18000, date, id, Seconds(15), clock), -18000);
    EXPECT_EQ(clock.sleeps, 3);
    EXPECT_DOUBLE_EQ(clock.elapsed(), 1.5);

    library->faults().setTimeZoneApply(DeferredApply::never());
    // Sets the elapsed time back to zero, so the wait to the 15 second deadline can be checked on
    // its own.
    clock = {};
    EXPECT_EQ(applyTimeZone(7200, date, id, Seconds(15), clock), -18000) << "what the library shows at the deadline";
    EXPECT_DOUBLE_EQ(clock.elapsed(), 15.0);

    // A failed change does not throw to the caller: the result is again what the library shows. An
    // unknown asset has nothing to show and gives no value.
    library->faults().failNextChange("refused");
    EXPECT_EQ(applyTimeZone(7200, date, id, Seconds(15), clock), -18000);
    EXPECT_EQ(applyTimeZone(7200, date, "00000000-1111-4222-8333-444444444444/L0/001", Seconds(15), clock), std::nullopt);
}

TEST_F(TimeZoneAndLiveTest, AnAssetWithoutCreationDateHasNoTimeZone) {
    Asset asset;
    asset.timeZoneOffset = 19800;
    EXPECT_EQ(timeZoneOffset(asset), std::nullopt);
    asset.creationDate = Clock::now();
    EXPECT_EQ(timeZoneOffset(asset), 19800);
}

TEST_F(TimeZoneAndLiveTest, LiveIsTurnedOffLikeOnTheOriginal) {
    auto copy = addLive();
    auto original = addLive();
    if (copy.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
    // Only the original is changed. It is fetched afterwards, so the record called off carries
    // state 2 for turnLiveOff to copy.
    library->performChanges([&](LibraryChanges& c) { c.changeAsset(original).liveVisibilityState = 2; });
    const Asset off = fetch(original);
    EXPECT_EQ(PhotoAssetExtras::isLiveTurnedOff(off), true);
    EXPECT_EQ(PhotoAssetExtras::liveVisibilityState(off), 2);
    EXPECT_TRUE(isLiveTurnedOff(off, library->resources(original)));
    EXPECT_EQ(PhotoAssetExtras::isLiveTurnedOff(fetch(copy)), false) << "a Live Photo is not turned off";
    EXPECT_FALSE(isLiveTurnedOff(fetch(copy), library->resources(copy)));

    library->faults().setLiveOffApply(DeferredApply::late(2));
    EXPECT_TRUE(turnLiveOff(copy, off, clock));
    EXPECT_EQ(clock.sleeps, 2);
    EXPECT_EQ(fetch(copy).liveVisibilityState, 2) << "the copy takes the original's state";
    EXPECT_TRUE(turnLiveOff(copy, off, clock)) << "a copy that is no Live Photo is done at once";
    // The count is still two, so the second call returned without a single wait.
    EXPECT_EQ(clock.sleeps, 2);
}

TEST_F(TimeZoneAndLiveTest, LiveThatStaysOnReachesTheDeadline) {
    auto copy = addLive();
    if (copy.empty()) GTEST_SKIP() << "ffmpeg could not generate the media this test needs";
    // The state is changed on the fetched record only; in the library the asset stays a Live
    // Photo.
    Asset original = fetch(copy);
    original.liveVisibilityState = 2;
    library->faults().setLiveOffApply(DeferredApply::never());
    EXPECT_FALSE(turnLiveOff(copy, original, clock));
    // The wait may end up to 0.2 seconds away from 5, and the 1e-9 absorbs rounding in the summed
    // sleeps.
    EXPECT_NEAR(clock.elapsed(), 5.0, 0.2 + 1e-9);
    // Clears the rule that Live never goes off, so the refused change is the only cause of the
    // next false.
    library->faults().setLiveOffApply({});
    library->faults().failNextChange("refused");
    EXPECT_FALSE(turnLiveOff(copy, original, clock));
    EXPECT_FALSE(turnLiveOff("00000000-1111-4222-8333-444444444444/L0/001", original, clock));
}
