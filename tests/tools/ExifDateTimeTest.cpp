/*
 * Checks how EXIF date texts are read, compared and written, mostly through tables of cases run in
 * a loop under a trace or message that names the failing text. Expected instants are built from
 * UTC fields, so they do not depend on the machine's zone. Where a result does depend on the local
 * zone, the test first sets TZ for its own scope, which changes the whole process and not just the
 * calling thread.
 */
#include "StandIns.h"
#include "tools/ExifDateTime.h"

#include <gtest/gtest.h>

using namespace shrinkwell;
using namespace shrinkwell::test;
namespace Exif = shrinkwell::ExifDateTime;

namespace {

// The result is dereferenced unchecked, so pass only fields that form a real date the clock can
// hold.
TimePoint utc(int y, int mo, int d, int h, int mi, int s) { return *fromUtc(y, mo, d, h, mi, s); }

// The process's local zone for one scope (a POSIX TZ rule, no zone database needed).
struct ScopedZone {
    ScopedEnv tz;
    // The member is initialised before this body runs, so TZ already holds the rule when tzset
    // reads it.
    explicit ScopedZone(const char* rule) : tz("TZ", std::string(rule)) { tzset(); }
    ~ScopedZone() { tzset(); }
};

} // namespace

TEST(ExifDateTime, ParsesDatesWithAndWithoutZones) {
    struct Case {
        const char* text;
        // With nullopt the text must be rejected, and hasOffset is then not looked at.
        std::optional<TimePoint> date;
        bool hasOffset;
    };
    // Every accepted row names this one instant: 08:30:00.5-03:30 is 08:30 plus 3:30, with the
    // fraction dropped. A text without a zone is read as if it were UTC.
    const auto noon = utc(2024, 3, 5, 12, 0, 0);
    const Case cases[] = {
        {"2024:03:05 12:00:00", noon, false},
        {"  2024:03:05 12:00:00\t", noon, false},
        {"2024:03:05T12:00:00", noon, false},
        {"2024:03:05 12:00:00.875", noon, false},
        {"2024:03:05 12:00:00Z", noon, true},
        {"2024:03:05 14:00:00+02:00", noon, true},
        {"2024:03:05 14:00:00+0200", noon, true},
        {"2024:03:05 08:30:00.5-03:30", noon, true},
        {"2024:03:05 12:00:00+19:00", noon, true}, // no zone has that offset: read as UTC
        {"2024:03:05 13:00:00+01", noon, true},
        {"2024:03:05 12:00:00+01:60", std::nullopt, false},
        {"2024:03:05 12:00:00+0175", std::nullopt, false},
        {"2024:03:05 12:00:00+24:00", std::nullopt, false},
        {"2024:03:05 12:00:00+01:0", std::nullopt, false},
        {"2024:03:05 12:00:00z", std::nullopt, false},
        {"4052:12:12 09:00:00Z", std::nullopt, false}, // past what the clock holds: no date, not a wrapped one
        {"2024-03-05 12:00:00", std::nullopt, false},
        {"2024:03:05 12:00", std::nullopt, false},
        {"2024:03:05 12:00:00 +02:00", std::nullopt, false},
        {"", std::nullopt, false},
        {"   ", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Exif::parse(c.text);
        // A mismatch ends the whole test here, which keeps the dereferences below from touching an
        // empty optional.
        ASSERT_EQ(parsed.has_value(), c.date.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->date, *c.date);
        EXPECT_EQ(parsed->hasOffset, c.hasOffset);
    }
}

TEST(ExifDateTime, MatchesByInstantOnlyWhenBothHaveZones) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    const Case cases[] = {
        {"2024:03:05 14:00:00+02:00", "2024:03:05 12:00:00Z", true},
        {"2024:03:05 14:00:00+02:00", "2024:03:05 12:00:02+00:00", true},
        {"2024:03:05 14:00:00+02:00", "2024:03:05 12:00:03+00:00", false},
        {"2024:03:05 14:00:00+02:00", "2024:03:05 14:00:00+01:00", false},
        {"2024:03:05 14:00:00+02:00", "2024:03:05 14:00:00", true},  // wall clocks compared
        {"2024:03:05 14:00:00.5", "2024:03:05 14:00:00-07:00", true},
        {"2024:03:05 14:00:00", "2024:03:05 14:00:01", false},
        {"not a date", "not a date", true},
    };
    // The tolerance of 2 seconds is inclusive: 14:00:00+02:00 is 12:00:00Z, so 12:00:02 matches
    // and 12:00:03 does not. If either text lacks a zone, the other's offset is ignored.
    for (const auto& c : cases) EXPECT_EQ(Exif::matches(c.a, c.b, 2), c.match) << c.a << " / " << c.b;
}

TEST(ExifDateTime, HasTimezoneLooksPastTheDate) {
    EXPECT_TRUE(Exif::hasTimezone("2024:03:05 12:00:00Z "));
    EXPECT_TRUE(Exif::hasTimezone("2024:03:05 12:00:00-05:00"));
    EXPECT_TRUE(Exif::hasTimezone(" 2024:03:05 12:00:00+0100"));
    EXPECT_FALSE(Exif::hasTimezone("2024:03:05 12:00:00"));
    EXPECT_FALSE(Exif::hasTimezone("2024-03-05 12:00:00")); // a minus in the date does not count
    EXPECT_FALSE(Exif::hasTimezone("2024:03:05z"));
    EXPECT_FALSE(Exif::hasTimezone("2024:03:05-"));
    // No date is needed for a zone to count, whereas the bare date with a trailing minus above has
    // none.
    EXPECT_TRUE(Exif::hasTimezone("Z"));
}

TEST(ExifDateTime, FormatsInAFixedOrTheLocalZone) {
    // The 900 ms show that formatting cuts to the whole second; rounding would give 12:00:01.
    const auto date = utc(2024, 3, 5, 12, 0, 0) + std::chrono::milliseconds(900);
    EXPECT_EQ(Exif::format(date, Exif::TimeZone::fixed(0)), "2024:03:05 12:00:00+00:00");
    EXPECT_EQ(Exif::format(date, Exif::TimeZone::fixed(2 * 3600)), "2024:03:05 14:00:00+02:00");
    EXPECT_EQ(Exif::format(date, Exif::TimeZone::fixed(-(3 * 3600 + 1800))), "2024:03:05 08:30:00-03:30");
    // POSIX rules count hours west of UTC as positive, so 3:30 here means -03:30. The angle
    // brackets allow a sign and digits in the zone's name.
    ScopedZone zone("<-0330>3:30");
    EXPECT_EQ(Exif::format(date, Exif::TimeZone::local()), "2024:03:05 08:30:00-03:30");
    EXPECT_EQ(Exif::localUTCOffset(date), "-03:30");
}

TEST(ExifDateTime, LocalOffsetFollowsDaylightSaving) {
    {
        ScopedZone zone("UTC0");
        EXPECT_EQ(Exif::localUTCOffset(utc(2024, 7, 1, 0, 0, 0)), "+00:00");
    }
    // One hour east in winter, with summer time from the last Sunday of March to the last Sunday
    // of October, so the January and July dates fall on either side.
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(Exif::localUTCOffset(utc(2024, 1, 15, 12, 0, 0)), "+01:00");
    EXPECT_EQ(Exif::localUTCOffset(utc(2024, 7, 15, 12, 0, 0)), "+02:00");
}

TEST(ExifDateTime, InfersTheZoneInQuarterHoursWithinAMinute) {
    const auto library = utc(2024, 3, 5, 12, 0, 0);
    struct Case {
        const char* movie;
        std::optional<long> east;
    };
    // The offset is the movie's wall clock minus the library's instant, taken to the nearest
    // quarter hour: 14:01:00 is 7260 s ahead, 60 s off 7200, while one second more is refused.
    // Fourteen hours either way is still accepted.
    const Case cases[] = {
        {"2024:03:05 14:00:00", 7200},
        {"2024:03:05 14:01:00", 7200},   // 60 s off a quarter hour: accepted
        {"2024:03:05 14:01:01", std::nullopt},
        {"2024:03:05 06:15:00", -(5 * 3600 + 2700)},
        {"2024:03:06 02:00:00", 14 * 3600},
        {"2024:03:06 02:15:00", std::nullopt}, // 14 h 15 min
        {"2024:03:04 22:00:00", -14 * 3600},
        {"2024:03:05 14:00:00+02:00", 0}, // a text with a zone names the instant itself
        {"garbage", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.movie);
        auto zone = Exif::photosTimeZone(c.movie, library);
        ASSERT_EQ(zone.has_value(), c.east.has_value());
        if (zone) {
            EXPECT_EQ(zone->fixedSecondsEast, c.east);
        }
    }
}
