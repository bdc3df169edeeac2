/*
 * Covers JSON text, files and typed fields: what is written must read back equal, and what cannot
 * be read must be reported rather than guessed. Parsing and loading answer with an empty optional,
 * while the field readers throw JsonFormatError, so a damaged record is refused at the field that
 * is wrong.
 */
#include "runtime/Json.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shrinkwell;
using namespace shrinkwell::test;

namespace demo {
enum class Speed { fast, slow };
// The raw string of slow differs from its name, so a reader that matched the C++ name instead
// would be caught.
SHRINKWELL_RAW_ENUM(Speed, {Speed::fast, "fast"}, {Speed::slow, "slowest"})
} // namespace demo

TEST(Json, DumpNeverThrowsOnInvalidUtf8AndKeepsKeyOrder) {
    Json j;
    j["zeta"] = 1;
    j["alpha"] = std::string("bad \xFF name");
    // The byte FF never occurs in UTF-8 and comes out as U+FFFD, the bytes EF BF BD. zeta stays
    // ahead of alpha because it was added first.
    EXPECT_EQ(dumpJson(j), "{\"zeta\":1,\"alpha\":\"bad \xEF\xBF\xBD name\"}");
}

TEST(Json, DoublesAreWrittenShortestAndReadBackExactly) {
    for (double d : {0.1, 29.97002997002997, 1.0 / 3.0, 12345.678, 1e-7}) {
        Json j = d;
        auto back = parseJson(dumpJson(j));
        ASSERT_TRUE(back);
        // Compared exactly, without a tolerance: the text must carry enough digits to name the
        // same double.
        EXPECT_EQ(back->get<double>(), d);
    }
    // Seventeen digits would read back exactly too, but give 0.10000000000000001.
    EXPECT_EQ(dumpJson(Json(0.1)), "0.1");
}

TEST(Json, MissingOrMalformedFilesLoadAsEmpty) {
    TempDir dir;
    EXPECT_FALSE(loadJsonFile(dir / "absent.json"));
    // Cut off inside the array, as an interrupted write would leave it.
    writeFile(dir / "truncated.json", "{\"jobs\": [1, 2");
    EXPECT_FALSE(loadJsonFile(dir / "truncated.json"));
    writeFile(dir / "empty.json", "");
    EXPECT_FALSE(loadJsonFile(dir / "empty.json"));

    Json doc = {{"version", 1}, {"items", Json::array({"a"})}};
    saveJsonFile(dir / "good.json", doc);
    auto loaded = loadJsonFile(dir / "good.json");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, doc);
}

TEST(Json, FieldReadersRejectWhatARecordCannotHold) {
    Json j = {{"name", "x"}, {"count", 3}, {"ratio", 2}, {"flag", true}, {"none", nullptr}, {"speed", "slowest"}};
    EXPECT_EQ(json::required<std::string>(j, "name"), "x");
    EXPECT_EQ(json::required<double>(j, "ratio"), 2.0) << "an integer reads as a double";
    // For an optional field null and absent are the same, but a value of the wrong type still
    // throws, as the bool read from count does below.
    EXPECT_EQ(json::optional<int>(j, "none"), std::nullopt);
    EXPECT_EQ(json::optional<int>(j, "absent"), std::nullopt);
    EXPECT_EQ(json::required<demo::Speed>(j, "speed"), demo::Speed::slow);

    EXPECT_THROW(json::required<std::string>(j, "absent"), JsonFormatError);
    EXPECT_THROW(json::required<int>(j, "none"), JsonFormatError);
    EXPECT_THROW(json::required<int>(j, "name"), JsonFormatError);
    EXPECT_THROW(json::required<std::string>(j, "count"), JsonFormatError);
    EXPECT_THROW(json::optional<bool>(j, "count"), JsonFormatError);
    EXPECT_THROW(json::required<demo::Speed>(Json{{"s", "slow"}}, "s"), JsonFormatError);
    EXPECT_THROW(json::required<demo::Speed>(Json{{"s", 1}}, "s"), JsonFormatError);
    EXPECT_THROW(json::requireObject(Json::array()), JsonFormatError);

    Json out = Json::object();
    // An empty optional leaves its key out, so only b is written.
    json::putOptional(out, "a", std::optional<int>{});
    json::putOptional(out, "b", std::optional<demo::Speed>{demo::Speed::fast});
    EXPECT_EQ(dumpJson(out), "{\"b\":\"fast\"}");
}

TEST(Json, IntegersOutOfTheFieldsRangeAreRejectedNotWrapped) {
    // huge is 2^64 - 1 and big is 2^32. Plain casts would turn -1 into 2^64 - 1, huge into -1 and
    // big into 0 as a 32-bit int, each a believable value. The same numbers are accepted below by
    // fields wide enough for them.
    Json j = parseJson(R"({"negative":-1,"huge":18446744073709551615,"big":4294967296,"ok":7})").value();
    EXPECT_THROW(json::required<std::uint64_t>(j, "negative"), JsonFormatError);
    EXPECT_THROW(json::required<std::int64_t>(j, "huge"), JsonFormatError);
    EXPECT_THROW(json::required<int>(j, "big"), JsonFormatError);
    EXPECT_EQ(json::required<std::uint64_t>(j, "huge"), UINT64_MAX);
    EXPECT_EQ(json::required<std::int64_t>(j, "big"), 4294967296);
    EXPECT_EQ(json::required<std::uint64_t>(j, "ok"), 7u);
}

TEST(Json, EnumCasesAndRawStrings) {
    EXPECT_EQ(enumFromRaw<demo::Speed>("slowest"), demo::Speed::slow);
    // Matching is exact, with no folding of case, and an unknown string gives an empty optional
    // rather than a default.
    EXPECT_EQ(enumFromRaw<demo::Speed>("Slowest"), std::nullopt);
    EXPECT_EQ(enumFromRaw<demo::Speed>(""), std::nullopt);
    EXPECT_EQ(allCases<demo::Speed>(), (std::vector{demo::Speed::fast, demo::Speed::slow}));
}
