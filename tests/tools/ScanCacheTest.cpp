/*
 * Exercises the scan cache through its file and through ScanCacheStore, which holds the state in
 * memory. Probes and probe failures are recorded by id and stay in memory until a save; a scan
 * snapshot arrives in a Handoff box, is taken out once and is written together with the probes. To
 * see what survived, the tests read the file's text or open a second store on the same cache. A
 * file that cannot be decoded, or has another schema version, leaves the store empty.
 */
#include "StandIns.h"
#include "tools/ScanCache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TimePoint at(int h, int m, int s) { return *fromUtc(2024, 3, 5, h, m, s); }

ProbeResult probeOf(const std::string& codec) {
    ProbeResult p;
    p.duration = Seconds{12.5};
    p.sizeBytes = 1000;
    p.container = "mov,mp4,m4a,3gp,3g2,mj2";
    p.videoCodec = codec;
    p.width = 1920;
    p.height = 1080;
    p.frameRate = 29.97;
    p.videoTimeBase = "1/600";
    return p;
}

VideoCandidate candidate(const std::string& id) {
    VideoCandidate c;
    c.id = id;
    c.filename = id + ".mov";
    c.probe = probeOf("hevc");
    return c;
}

// pending has three states, and the reload test uses them all: true marks a placeholder that does
// not survive the save, while false and no value do.
PhotoCandidate photo(const std::string& id, std::optional<bool> pending) {
    PhotoCandidate p;
    p.id = id;
    p.filename = id + ".heic";
    p.isPending = pending;
    return p;
}

struct Fixture {
    TempDir dir;
    fs::path file = dir / "storage" / "scan-cache.json";
    ScanCache cache{file};
};

// Tests keep the box in a named variable because saveSnapshot empties it, which lets one of them
// pass the same box again.
Handoff<ScanCache::Snapshot> box(ScanCache::Snapshot snapshot) { return Handoff(std::move(snapshot)); }

} // namespace

TEST(ScanCache, SnapshotAndProbesSurviveASaveAndAReload) {
    Fixture f;
    ScanCache::Snapshot scan;
    // Dates are written in whole seconds, so the 750 ms are lost and the expected value is set
    // back to 14:07:09 before the comparison.
    scan.scannedAt = at(14, 7, 9) + 750ms;
    scan.minLongestSide = 2000;
    scan.candidates = {candidate("A/L0/001"), candidate("B/L0/001")};
    scan.photos = std::vector{photo("P1", true), photo("P2", std::nullopt), photo("P3", false)};
    scan.photoSkipped = std::map<std::string, double>{{"P9", 1709647629.5}};
    scan.photoScanComplete = false;
    // In Base64 the bytes 00 FF 10 become AP8Q, the text looked for in the file below.
    scan.photoChangeToken = std::vector<std::uint8_t>{0x00, 0xFF, 0x10};
    scan.photoYearTotals = std::map<int, int>{{2023, 120}};
    scan.photoStubVersion = 2;
    scan.videoRuleVersion = 2;
    {
        ScanCacheStore store(f.cache);
        store.record("A/L0/001", {at(10, 0, 0), probeOf("h264")});
        // No candidate has this id, so pruning drops the entry, while A/L0/001 is a candidate and
        // keeps its own.
        store.record("gone", {std::nullopt, probeOf("vp9")});
        auto handoff = box(scan);
        store.saveSnapshot(handoff, ScanCacheStore::Probes::prune);
    }
    std::string text = readFile(f.file);
    EXPECT_THAT(text, HasSubstr("\"scannedAt\":\"2024-03-05T14:07:09Z\""));
    EXPECT_THAT(text, HasSubstr("\"photoYearTotals\":{\"2023\":120}"));
    EXPECT_THAT(text, HasSubstr("\"photoChangeToken\":\"AP8Q\""));
    EXPECT_THAT(text, HasSubstr("\"schemaVersion\":4"));
    EXPECT_THAT(text, HasSubstr("\"id\":\"A/L0/001\"")); // "/" is not escaped
    EXPECT_THAT(text, Not(HasSubstr("gone")));

    ScanCacheStore reloaded(f.cache);
    // The values are the scan date, two candidates and one probe. B/L0/001 is a candidate without
    // a recorded probe, so it adds nothing to the probe count.
    EXPECT_EQ(reloaded.status(), (ScanCacheStore::Status{at(14, 7, 9), 2, 1}));
    auto last = reloaded.lastScan();
    ASSERT_TRUE(last);
    scan.scannedAt = at(14, 7, 9);
    scan.photos = std::vector{photo("P2", std::nullopt), photo("P3", false)}; // pending placeholders dropped
    EXPECT_EQ(*last, scan);
    // The recorded probe says h264 while the candidate's own says hevc, which shows that the two
    // are stored apart.
    EXPECT_EQ(reloaded.cachedProbes({{"A/L0/001", at(10, 0, 0)}}).at("A/L0/001"), probeOf("h264"));
}

TEST(ScanCache, AFileThatDoesNotLoadCountsAsEmpty) {
    const char* probeEntry = R"({"modificationDate":"2024-03-05T10:00:00Z","probe":{"sizeBytes":1,"container":"","videoCodec":"","audioCodec":"","width":0,"height":0,"pixelFormat":"","colorTransfer":"","colorPrimaries":"","colorSpace":"","frameRate":0,"rotation":0,"videoTimeBase":""}})";
    const std::string good = std::string(R"({"schemaVersion":4,"probes":{"x":)") + probeEntry + "}}";
    struct Case {
        std::string name, text;
        int probes;
    };
    // One bad part empties the whole cache: the good entry x is lost along with y, which has no
    // probe. The malformed text lacks three of its four closing braces.
    const Case cases[] = {
        {"good", good, 1},
        {"other version", std::string(R"({"schemaVersion":3,"probes":{"x":)") + probeEntry + "}}", 0},
        {"entry without probe", R"({"schemaVersion":4,"probes":{"x":)" + std::string(probeEntry) +
                                    R"(,"y":{"modificationDate":"2024-03-05T10:00:00Z"}}})", 0},
        {"malformed", good.substr(0, good.size() - 3), 0},
        {"date in another form", R"({"schemaVersion":4,"probes":{},"lastScan":{"scannedAt":731000000,"minLongestSide":0,"candidates":[]}})", 0},
        {"bad token", R"({"schemaVersion":4,"probes":{},"lastScan":{"scannedAt":"2024-03-05T10:00:00Z","minLongestSide":0,"candidates":[],"photoChangeToken":"***"}})", 0},
        {"no probes", R"({"schemaVersion":4})", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        writeFile(f.file, c.text);
        ScanCacheStore store(f.cache);
        EXPECT_EQ(store.status(), (ScanCacheStore::Status{std::nullopt, 0, c.probes}));
        if (c.probes) continue;
        store.save();
        // Saving after a failed load replaces the bad file with an empty cache, and lastScan is
        // left out instead of written as null.
        EXPECT_EQ(readFile(f.file), "{\"schemaVersion\":4,\"probes\":{}}\n");
    }
}

TEST(ScanCache, CachedProbesNeedTheSameDateWithinASecond) {
    Fixture f;
    ScanCacheStore store(f.cache);
    store.record("dated", {at(10, 0, 0), probeOf("hevc")});
    store.record("undated", {std::nullopt, probeOf("h264")});
    struct Case {
        std::string id;
        std::optional<TimePoint> asked;
        bool match;
    };
    // The gap must be under one second in either direction: 999 ms later and 500 ms earlier match,
    // exactly 1 s does not. A missing date matches just another missing date. Since a saved date
    // loses its fraction of a second, an exact comparison would miss unchanged files after a
    // reload.
    const Case cases[] = {
        {"dated", at(10, 0, 0) + 999ms, true},  {"dated", at(10, 0, 1), false},
        {"dated", at(9, 59, 59) + 500ms, true}, {"dated", std::nullopt, false},
        {"undated", std::nullopt, true},        {"undated", at(10, 0, 0), false},
        {"unknown", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto found = store.cachedProbes({{c.id, c.asked}});
        EXPECT_EQ(found.count(c.id), c.match ? 1u : 0u) << c.id;
    }
    EXPECT_EQ(store.status().probeCount, 2); // asking removes nothing
}

TEST(ScanCache, AFailedProbeIsRememberedForItsDateUntilAProbeSucceeds) {
    Fixture f;
    {
        ScanCacheStore store(f.cache);
        store.recordFailure("dated", at(10, 0, 0));
        store.recordFailure("undated", std::nullopt);
        store.recordFailure("readLater", at(10, 0, 0));
        // A successful probe removes the failure noted for the same id, so readLater is absent
        // from the result after the reload.
        store.record("readLater", {at(10, 0, 0), probeOf("hevc")});
        store.save();
    }
    ScanCacheStore store(f.cache); // from the file
    using Found = std::set<std::string>;
    EXPECT_EQ(store.failedProbes({{"dated", at(10, 0, 0) + 500ms}, {"undated", std::nullopt}, {"readLater", at(10, 0, 0)}}),
              (Found{"dated", "undated"}));
    EXPECT_EQ(store.failedProbes({{"dated", at(10, 0, 2)}, {"undated", at(10, 0, 0)}, {"unknown", std::nullopt}}), Found{})
        << "a changed file is probed again";
    // Pruning covers failures as well as probes: undated is not among the candidates, so its
    // failure goes, while dated stays.
    auto prune = box({at(13, 0, 0), 0, {candidate("dated")}});
    store.saveSnapshot(prune, ScanCacheStore::Probes::prune);
    EXPECT_EQ(ScanCacheStore(f.cache).failedProbes({{"dated", at(10, 0, 0)}, {"undated", std::nullopt}}), Found{"dated"});
}

TEST(ScanCache, RecordStaysInMemoryUntilSaved) {
    Fixture f;
    ScanCacheStore store(f.cache);
    store.record("a", {std::nullopt, probeOf("hevc")});
    EXPECT_FALSE(fs::exists(f.file));
    store.save();
    EXPECT_EQ(ScanCacheStore(f.cache).status().probeCount, 1);
}

TEST(ScanCache, ABoxIsTakenOnceAndPruningFollowsTheFlag) {
    Fixture f;
    ScanCacheStore store(f.cache);
    store.record("a", {std::nullopt, probeOf("hevc")});
    store.record("b", {std::nullopt, probeOf("hevc")});

    // With no candidates a prune would remove both probes; the keep flag is what leaves two.
    auto keep = box({at(12, 0, 0), 0, {}});
    store.saveSnapshot(keep, ScanCacheStore::Probes::keep);
    EXPECT_EQ(store.status().probeCount, 2);

    // The file is removed first so that its absence afterwards proves that the emptied box caused
    // no write.
    fs::remove(f.file);
    store.saveSnapshot(keep, ScanCacheStore::Probes::prune); // already emptied: nothing happens
    EXPECT_FALSE(fs::exists(f.file));
    EXPECT_EQ(store.status().probeCount, 2);

    auto prune = box({at(13, 0, 0), 0, {candidate("b")}});
    store.saveSnapshot(prune, ScanCacheStore::Probes::prune);
    EXPECT_EQ(store.cachedProbes({{"a", std::nullopt}, {"b", std::nullopt}}).size(), 1u);
    // A full box without candidates still prunes, down to no probes at all, unlike the emptied box
    // above.
    auto none = box({at(14, 0, 0), 0, {}});
    store.saveSnapshot(none, ScanCacheStore::Probes::prune);
    EXPECT_EQ(store.status(), (ScanCacheStore::Status{at(14, 0, 0), 0, 0}));
}

TEST(ScanCache, ClearDeletesTheFileAndDoesNotReadItAgain) {
    Fixture f;
    ScanCacheStore store(f.cache);
    store.record("a", {std::nullopt, probeOf("hevc")});
    store.save();
    store.clear();
    EXPECT_FALSE(fs::exists(f.file));
    // A second ScanCache writes a new file behind the store's back. The store must go on reporting
    // its cleared state from memory; reading the file again would bring back b.
    ScanCache(f.file).save({4, {{"b", {std::nullopt, probeOf("hevc")}}}, std::nullopt});
    EXPECT_EQ(store.status(), (ScanCacheStore::Status{std::nullopt, 0, 0}));
}

TEST(ScanCache, ANonFiniteNumberFailsTheWholeSave) {
    Fixture f;
    ScanCacheStore store(f.cache);
    store.record("a", {std::nullopt, probeOf("hevc")});
    store.save();
    std::string before = readFile(f.file);

    ScanCache::Snapshot scan{at(12, 0, 0), 0, {candidate("a")}};
    // JSON has no way to write infinity, so the save has to fail, and it must do so without
    // replacing the earlier file.
    scan.photoSkipped = std::map<std::string, double>{{"P1", INFINITY}};
    auto handoff = box(scan);
    int published = 0;
    auto connection = store.lastErrorChanged.connect([&] { ++published; });
    testing::internal::CaptureStdout();
    store.saveSnapshot(handoff, ScanCacheStore::Probes::prune);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a failure is shown to the user, not printed";
    EXPECT_THAT(store.lastError().value_or(""), HasSubstr("Could not save the last scan: A value of the scan is not a finite number."));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(readFile(f.file), before);
    EXPECT_EQ(store.status().scannedAt, at(12, 0, 0)); // memory keeps the new state

    store.save(); // fails the same way: nothing new to publish
    EXPECT_EQ(published, 1);
    // This snapshot replaces the one with the infinite value, so the save succeeds, clears the
    // error and publishes a second time.
    auto fixed = box({at(13, 0, 0), 0, {candidate("a")}});
    store.saveSnapshot(fixed, ScanCacheStore::Probes::prune);
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_EQ(published, 2);
}
