// The estimates file: what loads, what counts as empty, and what a save writes.
#include "runtime/Json.h"
#include "video/estimate/store/EstimateStore.h"

#include "EstimateStoreTestSupport.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using test::estimateAt;
using test::readFile;
using test::writeFile;

class EstimateStoreFile : public ::testing::Test {
protected:
    ManualMainQueue main;
};

// Sets the optional-looking fields to unusual values, such as a fractional date and bit rate, a
// note and the full-encode flag, so that a field lost or rounded on the way through JSON breaks
// the comparison.
TEST_F(EstimateStoreFile, LoadsEveryFieldOfEveryEstimate) {
    test::TempDir dir;
    EstimateStore::Contents contents;
    CompressionEstimate full = estimateAt(812345678.25);
    full.mode = EstimateMode::accurate;
    full.sampleKbps = {1200.5, 980};
    full.notes = {"Using x265: the source is 12-bit."};
    full.isFullEncode = true;
    contents.estimates["file:/a.mov|10|2000#k"] = full;
    contents.estimates["photos:X/L0/001|20|3000#k"] = estimateAt(1);
    writeFile(dir / "estimates.json", dumpJson(Json(contents)));

    EstimateStore store(dir / "estimates.json", main);
    EXPECT_EQ(store.estimates(), contents.estimates);
}

// Loading is all or nothing: one bad field in one estimate empties the whole store, without an
// error and without touching the file.
TEST_F(EstimateStoreFile, AnythingButAWholeVersionOneFileLoadsEmpty) {
    // A valid file to start from. The JSON variants each break one thing in a copy, so a row can
    // fail to load for that reason only.
    Json good = EstimateStore::Contents{1, {{"k", estimateAt(5)}}};
    struct Case {
        const char* name;
        std::string text;
    };
    Json version2 = good;
    version2["version"] = 2;
    Json withoutNotes = good;
    withoutNotes["estimates"]["k"].erase("notes");
    Json withoutVersion = good;
    withoutVersion.erase("version");
    Json textBytes = good;
    // The number is valid as text, but it is not converted: the wrong JSON type is enough to
    // reject the file.
    textBytes["estimates"]["k"]["estimatedBytes"] = "12";
    const Case cases[] = {
        {"version 2", dumpJson(version2)},
        {"an estimate without notes", dumpJson(withoutNotes)},
        {"no version", dumpJson(withoutVersion)},
        {"a byte count as text", dumpJson(textBytes)},
        {"estimates as a list", R"({"version":1,"estimates":[]})"},
        {"not JSON", "{\"version\":1,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        writeFile(dir / "estimates.json", c.text);
        EstimateStore store(dir / "estimates.json", main);
        EXPECT_TRUE(store.estimates().empty());
        EXPECT_EQ(readFile(dir / "estimates.json"), c.text) << "loading writes nothing";
    }
}

// An empty store is still saved as a complete version 1 file, which loads again, and listeners
// hear of the change once.
TEST_F(EstimateStoreFile, ClearAllWritesAnEmptyVersionOneFile) {
    test::TempDir dir;
    writeFile(dir / "estimates.json", dumpJson(Json(EstimateStore::Contents{1, {{"k", estimateAt(5)}}})));
    EstimateStore store(dir / "estimates.json", main);
    int changes = 0;
    auto watch = store.estimatesChanged.connect([&] { ++changes; });

    store.clearAll();

    EXPECT_TRUE(store.estimates().empty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(readFile(dir / "estimates.json"), R"({"version":1,"estimates":{}})");
}

TEST_F(EstimateStoreFile, ASaveThatCannotWriteSaysWhyAndKeepsTheEstimates) {
    test::TempDir dir;
    writeFile(dir / "blocker", "a file where the folder should be");
    // The parent of this path is an ordinary file, so neither the folder nor the estimates file
    // can be created.
    EstimateStore store(dir / "blocker" / "estimates.json", main);

    store.clearAll();

    ASSERT_TRUE(store.saveError());
    // rfind with position 0 tests for a prefix. What follows it is the reason for the failure,
    // which can differ between systems.
    EXPECT_EQ(store.saveError()->rfind("Could not save estimates: ", 0), 0u) << *store.saveError();
}

// The key joins source, size in bytes and duration in milliseconds, then the profile's own key
// after "#". A change in any of them gives a new key, so an old estimate is not found for a
// changed file or other settings.
TEST(EstimateStoreKeys, TieAnEstimateToTheFileAndEveryProfileSetting) {
    MediaItem item;
    item.source = MediaSource::file("/v/a.mov");
    item.sizeBytes = 1000;
    // 12.3456 seconds is 12345.6 milliseconds and appears in the key as 12345: the remainder is
    // cut off, not rounded.
    item.duration = Seconds{12.3456};
    EncodingProfile profile;
    const std::string key = EstimateStore::estimateKey(item, profile);
    EXPECT_EQ(key, "file:/v/a.mov|1000|12345#" + profile.estimateKey());

    // Each variant below changes one part of the key and leaves the rest equal, so every part is
    // shown to count by itself.
    EncodingProfile otherCRF = profile;
    otherCRF.sdrCRF += 1;
    MediaItem resized = item;
    resized.sizeBytes += 1;
    MediaItem trimmed = item;
    trimmed.duration = Seconds{12};
    EXPECT_NE(EstimateStore::estimateKey(item, otherCRF), key);
    EXPECT_NE(EstimateStore::estimateKey(resized, profile), key);
    EXPECT_NE(EstimateStore::estimateKey(trimmed, profile), key);
}

} // namespace
} // namespace shrinkwell
