// Dates, identifiers, digests and text: the small value helpers every layer uses.
#include "runtime/Base64.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Numbers.h"
#include "runtime/Sha256.h"
#include "runtime/Utf8.h"
#include "runtime/Uuid.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono;

TEST(Dates, ReferenceSecondsBothWays) {
    auto ref = fromUtc(2001, 1, 1);
    ASSERT_TRUE(ref);
    EXPECT_EQ(referenceSeconds(*ref), 0.0);
    auto date = *fromUtc(2026, 12, 12, 9, 30, 0) + milliseconds(250);
    double s = referenceSeconds(date);
    // From the start of 2001 it is 9476 days of 86,400 seconds, then 34,200 seconds to half past
    // nine and the quarter. A double holds this exactly, so the way back can be compared for
    // equality.
    EXPECT_DOUBLE_EQ(s, 818760600.25);
    EXPECT_EQ(dateFromReferenceSeconds(s), date);
    EXPECT_EQ(dateFromReferenceSeconds(NAN), std::nullopt);
    EXPECT_EQ(dateFromReferenceSeconds(INFINITY), std::nullopt);
    // Finite, but far beyond any tick count: the range has to be checked before the conversion to
    // an integer, which is undefined for such a value.
    EXPECT_EQ(dateFromReferenceSeconds(1e300), std::nullopt);
}

// Nanosecond ticks hold about 1678 to 2261; a date beyond must be refused, never wrapped into
// another date that a save would then write back.
TEST(Dates, DatesTheClockCannotHoldAreRefusedNotWrapped) {
    struct Case {
        const char* text;
        bool readable;
    };
    // What counts is the moment in UTC: 23:59:59 at +14:00 is 09:59:59 UTC on the same day, and
    // the clock's range ends only in April 2262.
    for (auto [text, readable] : {Case{"4052-12-12T09:00:00Z", false}, Case{"1500-01-01T00:00:00Z", false},
                                  Case{"2261-12-31T23:59:59+14:00", true}, Case{"2262-06-01T00:00:00Z", false},
                                  Case{"1678-01-02T00:00:00Z", true}, Case{"1900-01-01T00:00:00Z", true}}) {
        SCOPED_TRACE(text);
        auto date = parseIso8601(text);
        ASSERT_EQ(date.has_value(), readable);
        if (readable) {
            // Close to the limits, writing and reading back must still give the same date.
            EXPECT_EQ(parseIso8601(iso8601(*date)), date);
        }
    }
    EXPECT_FALSE(fromUtc(4052, 12, 12));
    EXPECT_FALSE(fromLocal(4052, 12, 12));
    // 9e9 seconds after 2001 is in 2286.
    EXPECT_FALSE(dateFromReferenceSeconds(9.0e9));
    // This lands in about 1652, before the earliest date the clock holds; the next value lands in
    // about 2222, inside the range.
    EXPECT_FALSE(dateFromReferenceSeconds(-1.1e10));
    EXPECT_TRUE(dateFromReferenceSeconds(7.0e9));
    // File time stamps: 4052 is 65,914,426,800 seconds after 1970.
    EXPECT_FALSE(dateFromUnixTime(65'914'426'800LL, 0));
    // The second argument counts nanoseconds on top of the whole seconds.
    EXPECT_EQ(dateFromUnixTime(1'000'000'000LL, 500), TimePoint(std::chrono::seconds(1'000'000'000LL)) + std::chrono::nanoseconds(500));
    // Seconds with a fraction, as a database stores them.
    EXPECT_FALSE(dateFromFractionalUnixSeconds(65'914'426'800.0));
    EXPECT_FALSE(dateFromFractionalUnixSeconds(-1.0e10));
    EXPECT_FALSE(dateFromFractionalUnixSeconds(NAN));
    EXPECT_FALSE(dateFromFractionalUnixSeconds(-INFINITY));
    // The fraction carries the sign too: one and a half seconds before 1970, not half a second
    // before it.
    EXPECT_EQ(dateFromFractionalUnixSeconds(-1.5), TimePoint(milliseconds(-1500)));
    EXPECT_EQ(dateFromFractionalUnixSeconds(1'000'000'000.25), TimePoint(seconds(1'000'000'000LL)) + milliseconds(250));
}

TEST(Dates, Iso8601WholeSecondsInUtc) {
    auto date = *fromUtc(2026, 12, 12, 9, 30, 0);
    // The fraction is cut off, not rounded: 999 milliseconds do not carry into the next second.
    EXPECT_EQ(iso8601(date + milliseconds(999)), "2026-12-12T09:30:00Z");
    EXPECT_EQ(iso8601(*fromUtc(1999, 2, 3, 4, 5, 6)), "1999-02-03T04:05:06Z");

    struct Case { const char* text; std::optional<TimePoint> expected; };
    // An offset is taken off to reach UTC: 10:30 at +01:00 and 04:00 at -0530 are both 09:30. Text
    // without a zone is read as UTC, 30 February is refused instead of rolling into March, and a
    // date alone or trailing text is refused as well.
    const Case cases[] = {
        {"2026-12-12T09:30:00Z", date},
        {"2026-12-12T10:30:00+01:00", date},
        {"2026-12-12T04:00:00-0530", date},
        {"2026-12-12T09:30:00", date},
        {"2026-12-12T09:30:00.5Z", date + milliseconds(500)},
        {"2026-02-30T09:30:00Z", std::nullopt},
        {"2026-12-12", std::nullopt},
        {"2026-12-12T09:30:00Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseIso8601(c.text), c.expected) << c.text;
}

TEST(Dates, LocalOffsetFollowsDaylightSaving) {
    const char* old = getenv("TZ");
    // Copied, because setenv may invalidate the text that getenv returned; afterwards old only
    // tells whether TZ was set at all.
    std::string saved = old ? old : "";
    // Spelling out the rule keeps the test independent of the installed zone files. In this
    // notation the sign is reversed: CET-1 is one hour east of UTC, with summer time from the last
    // Sunday of March to the last of October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(localOffsetSeconds(*fromUtc(2026, 7, 1, 12)), 7200);
    EXPECT_EQ(localOffsetSeconds(*fromUtc(2026, 1, 1, 12)), 3600);
    // In summer 23:30 UTC is already 01:30 on the next day.
    EXPECT_EQ(localTime(*fromUtc(2026, 7, 1, 23, 30)).tm_mday, 2);
    EXPECT_EQ(fromLocal(2026, 7, 1, 14), fromUtc(2026, 7, 1, 12));
    // The environment belongs to the whole process, so later tests must find TZ as it was,
    // including not set.
    if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    // 19,800 seconds are five and a half hours. The sign has to be handled apart from the digits:
    // rounding the negative hours down would give -06:30.
    EXPECT_EQ(formatOffset(-19800), "-05:30");
    EXPECT_EQ(formatOffset(3600, false), "+0100");
}

TEST(Uuid, UpperCaseVersion4AndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = makeUuid();
        EXPECT_TRUE(isUuid(id)) << id;
        // Position 14 holds the version digit. Position 19 holds the variant, whose top two bits
        // are 10, which leaves 8, 9, A and B.
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        EXPECT_EQ(id, [&] { std::string u = id; for (auto& c : u) c = static_cast<char>(toupper(c)); return u; }());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_FALSE(isUuid("not-a-uuid"));
    // Length and hyphens are right; only the final G is no hexadecimal digit.
    EXPECT_FALSE(isUuid("3F2504E0-4F89-41D3-9A0C-0305E82C330G"));
}

TEST(Sha256, KnownDigestsOfBytesAndFiles) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    TempDir dir;
    std::string big(3'000'000, 'x');
    writeFile(dir / "f", big);
    // The digest of a file must equal that of the same bytes in memory, however the file is read.
    EXPECT_EQ(sha256FileHex(dir / "f"), sha256Hex(big));
    EXPECT_THROW(sha256FileHex(dir / "missing"), Error);
    std::stop_source stop;
    stop.request_stop();
    // With the stop already requested the call throws and gives no digest, though the file is
    // readable.
    EXPECT_THROW(sha256FileHex(dir / "f", stop.get_token()), CancelledError);
}

TEST(Utf8, InvalidSequencesAreReplaced) {
    struct Case { std::string in, out; };
    // The overlong and surrogate rows get one replacement character for each byte, not one for the
    // whole sequence.
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"bad\xFF" "byte", "bad\xEF\xBF\xBD" "byte"},
        {"\xC3", "\xEF\xBF\xBD"},                        // truncated sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeUtf8(c.in), c.out);
        // Text is valid exactly when sanitising leaves it unchanged.
        EXPECT_EQ(isValidUtf8(c.in), c.in == c.out);
    }
}

TEST(Base64, RoundTripsAndRejectsMalformedText) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // The rows cover no padding, one and two padding signs; the last also yields the two alphabet
    // characters that are neither letters nor digits.
    const Case cases[] = {{{}, ""}, {{'f'}, "Zg=="}, {{'f', 'o'}, "Zm8="}, {{'f', 'o', 'o'}, "Zm9v"},
                          {{0x00, 0xFF, 0xFE, 0x10}, "AP/+EA=="}};
    for (const auto& c : cases) {
        EXPECT_EQ(shrinkwell::base64Encode(c.bytes), c.text);
        EXPECT_EQ(shrinkwell::base64Decode(c.text), c.bytes) << c.text;
    }
    // Decoding is strict: missing or excess padding, white space, data after the padding and
    // foreign characters each refuse the whole text.
    for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm 9", "Zg=a", "****"})
        EXPECT_EQ(shrinkwell::base64Decode(bad), std::nullopt) << bad;
}

TEST(Numbers, PercentTextRoundsEachWayItIsAsked) {
    struct Case {
        double fraction;
        const char* nearest;
        const char* halfAway;
        const char* towardZero;
    };
    // Exact halves show the three roundings apart.
    const Case cases[] = {{0, "0%", "0%", "0%"},           {0.125, "12%", "13%", "12%"},
                          {0.375, "38%", "38%", "37%"},    {0.999, "100%", "100%", "99%"},
                          {-0.125, "-12%", "-13%", "-12%"}, {1.5, "150%", "150%", "150%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(percentText(c.fraction), c.nearest);
        EXPECT_EQ(percentText(c.fraction, PercentRounding::halfAwayFromZero), c.halfAway);
        EXPECT_EQ(percentText(c.fraction, PercentRounding::towardZero), c.towardZero);
        // The nearest rounding is the one printf's "%.0f" gives, which the texts used before.
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.0f%%", c.fraction * 100);
        EXPECT_EQ(percentText(c.fraction), printed);
    }
    // A value that is not a number still gives a printable text, not "nan%".
    EXPECT_EQ(percentText(std::nan(""), PercentRounding::towardZero), "0%");
}
