/*
 * Checks how the settings load from a JSON defaults file, migrate older values, keep numbers and
 * names valid, and write changes back. The fixture seeds a file, opens a UserDefaults over it and
 * creates AppSettings over that; creating the settings is what runs the migrations. Tests then
 * look at both sides: the getters show the value in use, and stored shows what reached the file.
 * The two can differ, because an unreadable or out-of-range value is corrected on reading without
 * being rewritten. The later tests cover values derived from several settings, such as the
 * encoding profile and the output folders.
 */
#include "model/settings/AppSettings.h"

#include "model/settings/Workspace.h"
#include "platform/defaults/UserDefaults.h"

#include "TestSupport.h"
#include "runtime/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace shrinkwell {
namespace {

// A defaults file seeded with stored values, and settings created over it.
class Settings : public ::testing::Test {
protected:
    // The returned reference is valid until the next load or reopen, both of which destroy the
    // settings object behind it.
    AppSettings& load(const Json& stored = Json::object()) {
        // The settings go before the defaults because they were created over that object and must
        // not outlive it.
        settings.reset();
        defaults.reset(); // its last change written before the file is seeded
        test::writeFile(file, dumpJson(stored));
        defaults = std::make_unique<UserDefaults>(file);
        settings = std::make_unique<AppSettings>(*defaults);
        return *settings;
    }
    // Stands in for a restart of the app: the file is not seeded again, so the new settings see
    // just what the previous ones wrote.
    AppSettings& reopen() {
        settings.reset();
        defaults.reset(); // its last change written before the file is read again
        defaults = std::make_unique<UserDefaults>(file);
        settings = std::make_unique<AppSettings>(*defaults);
        return *settings;
    }
    // Flushes and then parses the file itself, so a test sees the persisted form instead of a
    // value held in memory. A file that cannot be loaded gives a null Json.
    Json stored() const {
        if (defaults) defaults->flush();
        return loadJsonFile(file).value_or(Json());
    }

    // Members are destroyed in reverse order, so the settings and then the defaults are gone
    // before the folder holding their file. Moving dir below them would break that.
    test::TempDir dir;
    fs::path file = dir / "defaults.json";
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppSettings> settings;
};

TEST_F(Settings, ABrandNewStore) {
    AppSettings& s = load();
    EXPECT_EQ(s.speedMode(), SpeedMode::fast);
    EXPECT_EQ(s.qualityLevel(), QualityLevel::standard);
    // 24 and 22 are the CRF pair of the standard level. They appear in the stored values checked
    // at the end because the hardware migration writes them.
    EXPECT_EQ(s.sdrCRF(), 24);
    EXPECT_EQ(s.hdrCRF(), 22);
    EXPECT_EQ(s.encoder(), Encoder::libx265);
    EXPECT_EQ(s.preset(), "medium");
    EXPECT_EQ(s.outputRootPath(), Workspace::defaultRoot().string());
    EXPECT_EQ(s.copyKeywords(), "Pressbloom, Compressed");
    EXPECT_EQ(s.photoYear(), std::nullopt);
    EXPECT_EQ(s.albumName(), "To be deleted");
    // A missing key gives the registered default, all. A stored value that cannot be read gives
    // aboveFullHD instead, as a later test shows, so the two fallbacks must not be merged.
    EXPECT_EQ(s.resolutionFilter(), ResolutionFilter::all);
    EXPECT_EQ(s.outputResolution(), OutputResolution::automatic);
    EXPECT_EQ(s.aacBitrate(), AACBitrate::k192);
    EXPECT_EQ(s.originalsLayout(), OriginalsLayout::standard());
    EXPECT_EQ(s.minLongestSide(), 2560);
    EXPECT_EQ(s.quietFanLimit(), 3000);
    EXPECT_DOUBLE_EQ(s.maxDurationDifference().count(), 0.25);
    EXPECT_DOUBLE_EQ(s.customFrameRate(), 20.0);
    EXPECT_EQ(s.customShortSide(), 900);
    EXPECT_TRUE(s.keepOriginals() && s.keepCompressedCopies() && s.addToAlbum() && s.deepAudit());
    EXPECT_FALSE(s.copyLocalOriginals() || s.quietMode() || s.includePNG() || s.deleteOriginalsWhenDone());
    // Only the migrations wrote anything; the keywords were not rewritten.
    EXPECT_EQ(stored(), (Json{{"migratedAutomaticResolution", true}, {"copyKeywordsRenamedToPressbloom", true},
                              {"speedMode", "fast"}, {"videoToolboxQuality", "standard"}, {"sdrCRF", 24},
                              {"hdrCRF", 22}, {"migratedHardwareDefault", true}}));
}

TEST_F(Settings, SpeedModeMigration) {
    // written is the mode expected in the file afterwards; a null pointer means the key must be
    // absent.
    struct Case { Json store; SpeedMode loaded; const char* written; };
    const Json flag = {{"migratedHardwareDefault", true}};
    // Takes its Json by value, so adding the flag leaves the caller's object alone. The flag marks
    // the hardware migration as already done.
    auto with = [&](Json j, bool flagged) { if (flagged) j.update(flag); return j; };
    // Without the flag the migration writes a mode: the cases storing the videotoolbox encoder end
    // as custom and the others as fast, even from maximum. With the flag nothing is written. A
    // stored encoder or preset without a mode then reads as custom, and an unknown mode such as
    // turbo reads as fast while staying in the file.
    const Case cases[] = {
        {Json{{"speedMode", "maximum"}}, SpeedMode::fast, "fast"},
        {with({{"speedMode", "maximum"}}, true), SpeedMode::maximum, "maximum"},
        {Json{{"encoder", "videotoolbox"}}, SpeedMode::custom, "custom"},
        {Json{{"encoder", "libx265"}}, SpeedMode::fast, "fast"},
        {Json{{"preset", "slow"}}, SpeedMode::fast, "fast"},
        {with({{"encoder", "videotoolbox"}}, true), SpeedMode::custom, nullptr},
        {with({{"encoder", "libx265"}}, true), SpeedMode::custom, nullptr},
        {with({{"preset", "slow"}}, true), SpeedMode::custom, nullptr},
        {with({{"speedMode", "turbo"}, {"encoder", "libx265"}}, true), SpeedMode::fast, "turbo"},
        {Json{{"speedMode", "custom"}, {"encoder", "videotoolbox"}}, SpeedMode::custom, "custom"},
        {with(Json::object(), true), SpeedMode::fast, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load(c.store).speedMode(), c.loaded) << c.store;
        // Indexing a non-const Json adds a missing key as null, so absence is tested with contains
        // instead.
        if (c.written) EXPECT_EQ(stored()["speedMode"], c.written) << c.store;
        else EXPECT_FALSE(stored().contains("speedMode")) << c.store;
    }
}

TEST_F(Settings, ResolutionMigrationRemovesAFixed1080pOnce) {
    // The key is removed, not overwritten, so the registered default takes effect. Other fixed
    // sizes stay, and once the flag is set a stored p1080 stays too.
    EXPECT_EQ(load({{"outputResolution", "p1080"}}).outputResolution(), OutputResolution::automatic);
    EXPECT_FALSE(stored().contains("outputResolution"));
    EXPECT_EQ(load({{"outputResolution", "p720"}}).outputResolution(), OutputResolution::p720);
    EXPECT_EQ(load({{"outputResolution", "p1080"}, {"migratedAutomaticResolution", true}}).outputResolution(),
              OutputResolution::p1080);
}

TEST_F(Settings, VideoQualityLevelAndTheHardwareMigration) {
    struct Case { Json quality; int sdrCRF; QualityLevel loaded; };
    // An automatic level is derived from the SDR CRF: 23 gives high, 24 to 26 standard and 27 low.
    // A named level wins over the CRF, so low with 20 stays low. A name in the wrong case or a
    // number in place of a name falls back to standard.
    for (const auto& c : {Case{"automatic", 23, QualityLevel::high}, Case{"automatic", 24, QualityLevel::standard},
                          Case{"automatic", 26, QualityLevel::standard}, Case{"automatic", 27, QualityLevel::low},
                          Case{"low", 20, QualityLevel::low}, Case{"High", 20, QualityLevel::standard},
                          Case{3, 20, QualityLevel::standard}}) {
        Json store = {{"videoToolboxQuality", c.quality}, {"sdrCRF", c.sdrCRF}, {"hdrCRF", 1},
                      {"migratedHardwareDefault", true}};
        AppSettings& s = load(store);
        EXPECT_EQ(s.qualityLevel(), c.loaded) << c.quality << " " << c.sdrCRF;
        EXPECT_EQ(s.sdrCRF(), c.sdrCRF) << "with the flag the CRFs stay";
        // Deriving the level is a matter of reading; the stored automatic must still be there.
        EXPECT_EQ(stored()["videoToolboxQuality"], c.quality);
    }
    // Without the flag the level is written and the CRF pair replaced by its preset's.
    struct Migration { int sdrCRF; const char* level; int sdr, hdr; };
    // The level comes from the old CRF first, and then both CRFs are replaced by that level's
    // pair. A stored 23 means high, so 22 and 20 are written; 30 means low, so 27 and 25.
    for (auto m : {Migration{23, "high", 22, 20}, Migration{25, "standard", 24, 22}, Migration{30, "low", 27, 25}}) {
        // The HDR value of 1 belongs to none of the pairs, so finding 20, 22 or 25 afterwards
        // proves that the migration replaced it.
        AppSettings& s = load({{"videoToolboxQuality", "automatic"}, {"sdrCRF", m.sdrCRF}, {"hdrCRF", 1}});
        EXPECT_EQ(rawValue(s.qualityLevel()), m.level);
        EXPECT_EQ(s.sdrCRF(), m.sdr);
        EXPECT_EQ(s.hdrCRF(), m.hdr);
        Json written = stored();
        EXPECT_EQ(written["videoToolboxQuality"], m.level);
        EXPECT_EQ(written["sdrCRF"], m.sdr);
        EXPECT_EQ(written["hdrCRF"], m.hdr);
        // The flag has to be written with the values. Without it the next start would migrate
        // again and overwrite CRFs chosen in the meantime.
        EXPECT_EQ(written["migratedHardwareDefault"], true);
    }
}

TEST_F(Settings, KeywordMigration) {
    // When a rename happens the whole list is rebuilt: split at commas, trimmed, blank parts
    // dropped and the legacy name matched in any case. Compressed and compressed both stay,
    // because spellings that differ in case are not merged.
    EXPECT_EQ(load({{"copyKeywords", " shrinkwell , Compressed, , compressed"}}).copyKeywords(),
              "Pressbloom, Compressed, compressed");
    EXPECT_EQ(stored()["copyKeywords"], "Pressbloom, Compressed, compressed");
    EXPECT_EQ(load({{"copyKeywords", "Pressbloom,Compressed"}}).copyKeywords(), "Pressbloom,Compressed");
    EXPECT_EQ(stored()["copyKeywords"], "Pressbloom,Compressed") << "nothing renamed: left exactly as stored";
    // Renaming the first keyword makes it equal to the second, and just one of them is kept.
    EXPECT_EQ(load({{"copyKeywords", "SHRINKWELL, Pressbloom"}}).copyKeywords(), "Pressbloom");
    // Once the flag is set, the legacy name is the user's own choice.
    EXPECT_EQ(load({{"copyKeywords", "Shrinkwell"}, {"copyKeywordsRenamedToPressbloom", true}}).copyKeywords(),
              "Shrinkwell");
}

TEST_F(Settings, UnknownOrMissingValuesFallBack) {
    // These values are wrong in different ways: out of range, unknown, differing in case from the
    // stored name, or of the wrong type. The flag is set so that the hardware migration does not
    // rewrite anything before the getters are tried.
    Json store = {{"photoYear", -7}, {"libraryKind", "livePhoto"}, {"resolutionFilter", "ultra"},
                  {"aacBitrate", 200}, {"photoQuality", "best"}, {"photoResolution", "Original"},
                  {"photoShow", "everything"}, {"encoder", "VideoToolbox"}, {"audioMode", "AAC"},
                  {"collisionPolicy", "rename"}, {"frameRateLimit", "fps61"}, {"scaler", "nearest"},
                  {"originalsLayout", {{"usesFolders", true}, {"folders", {"{year}"}}}}, {"albumName", 5},
                  {"migratedHardwareDefault", true}};
    AppSettings& s = load(store);
    EXPECT_EQ(s.photoYear(), std::nullopt);
    EXPECT_EQ(s.libraryKind(), MediaKind::video);
    EXPECT_EQ(s.resolutionFilter(), ResolutionFilter::aboveFullHD) << "not the registered all";
    EXPECT_EQ(s.aacBitrate(), AACBitrate::k192);
    EXPECT_EQ(s.photoQuality(), PhotoQuality::balanced);
    EXPECT_EQ(s.photoResolution(), PhotoResolution::automatic);
    EXPECT_EQ(s.photoShow(), PhotoShowFilter::compressible);
    EXPECT_EQ(s.encoder(), Encoder::libx265);
    EXPECT_EQ(s.audioMode(), AudioMode::copy);
    EXPECT_EQ(s.collisionPolicy(), CollisionPolicy::uniqueName);
    EXPECT_EQ(s.frameRateLimit(), FrameRateLimit::original);
    EXPECT_EQ(s.scaler(), ScalingAlgorithm::lanczos);
    // A layout object that cannot be read is replaced as a whole by the standard one; its readable
    // parts are not merged in.
    EXPECT_EQ(s.originalsLayout(), OriginalsLayout::standard());
    EXPECT_EQ(s.albumName(), "To be deleted");

    OriginalsLayout custom = OriginalsLayout::standard();
    custom.usesFolders = true;
    // The counterpart with readable values for many of the same keys, which shows that the
    // fallbacks above are not simply what the getters return. From here on s is gone, because load
    // has replaced the settings.
    AppSettings& t = load({{"photoYear", 0}, {"libraryKind", "photo"}, {"aacBitrate", 256},
                           {"photoResolution", "original"}, {"encoder", "videotoolbox"}, {"audioMode", "aac"},
                           {"collisionPolicy", "skip"}, {"originalsLayout", custom}, {"photoShow", "rawPairs"}});
    // Zero is kept as a year, while the -7 above read as no year, so a test for zero must not
    // stand for unset.
    EXPECT_EQ(t.photoYear(), 0);
    EXPECT_EQ(t.libraryKind(), MediaKind::photo);
    EXPECT_EQ(t.aacBitrate(), AACBitrate::k256);
    EXPECT_EQ(t.photoResolution(), PhotoResolution::original);
    // The stored name for the hardware encoder is videotoolbox, so the enumerator and its stored
    // form differ.
    EXPECT_EQ(t.encoder(), Encoder::hardware);
    EXPECT_EQ(t.audioMode(), AudioMode::aac);
    EXPECT_EQ(t.collisionPolicy(), CollisionPolicy::skip);
    EXPECT_EQ(t.originalsLayout(), custom);
    EXPECT_EQ(t.photoShow(), PhotoShowFilter::rawPairs);
}

// tests/fixtures/settings/defaults.json was written by an earlier version that had every setting
// changed once; its values and its form must keep reading back.
TEST_F(Settings, AStoreWrittenByAnEarlierVersionReadsBackUnchanged) {
    const std::string original = test::readFile(test::fixturesDir() / "settings" / "defaults.json");
    // With an empty fixture the file comparisons below would prove nothing, so the test stops
    // here.
    ASSERT_FALSE(original.empty());
    // Written directly and not through load, which would format the JSON anew; the comparison
    // needs the fixture's own bytes.
    test::writeFile(file, original);
    defaults = std::make_unique<UserDefaults>(file);
    settings = std::make_unique<AppSettings>(*defaults);
    AppSettings& s = *settings;
    // Any change made while loading may still be waiting to be written, so it is pushed out before
    // the file is compared.
    defaults->flush();
    EXPECT_EQ(test::readFile(file), original) << "loading migrated nothing again";

    // Starts from the standard layout and changes three parts, so parts not named here are
    // expected to hold their standard values in the fixture as well.
    OriginalsLayout layout = OriginalsLayout::standard();
    layout.usesFolders = true;
    layout.folders = folders(OriginalsLayout::FolderPreset::yearMonth);
    layout.name = nameTemplate(OriginalsLayout::NamePreset::dateAndName);
    EXPECT_EQ(s.albumName(), "Weg damit");
    EXPECT_EQ(s.outputRootPath(), "/srv/media/Pressbloom out");
    EXPECT_EQ(s.originalsLayout(), layout);
    EXPECT_EQ(s.copyKeywords(), "Pressbloom, Holiday");
    EXPECT_EQ(s.minLongestSide(), 3000);
    EXPECT_EQ(s.resolutionFilter(), ResolutionFilter::fullHD);
    EXPECT_EQ(s.photoQuality(), PhotoQuality::smaller);
    EXPECT_EQ(s.photoResolution(), PhotoResolution::original);
    EXPECT_EQ(s.photoShow(), PhotoShowFilter::all);
    EXPECT_EQ(s.photoYear(), 2024);
    EXPECT_EQ(s.libraryKind(), MediaKind::photo);
    EXPECT_EQ(s.speedMode(), SpeedMode::custom);
    EXPECT_EQ(s.quietFanLimit(), 2400);
    EXPECT_EQ(s.encoder(), Encoder::hardware);
    EXPECT_EQ(s.audioMode(), AudioMode::aac);
    EXPECT_EQ(s.sdrCRF(), 26);
    EXPECT_EQ(s.hdrCRF(), 23);
    EXPECT_EQ(s.preset(), "slow");
    EXPECT_DOUBLE_EQ(s.maxDurationDifference().count(), 0.5);
    EXPECT_EQ(s.outputResolution(), OutputResolution::p720);
    EXPECT_EQ(s.frameRateLimit(), FrameRateLimit::fps25);
    EXPECT_EQ(s.customShortSide(), 720);
    EXPECT_DOUBLE_EQ(s.customFrameRate(), 24.5);
    EXPECT_EQ(s.scaler(), ScalingAlgorithm::bicubic);
    EXPECT_EQ(s.aacBitrate(), AACBitrate::k256);
    EXPECT_EQ(s.qualityLevel(), QualityLevel::high);
    EXPECT_EQ(s.collisionPolicy(), CollisionPolicy::skip);
    EXPECT_TRUE(s.copyLocalOriginals() && s.deleteOriginalsWhenDone() && s.includeDolbyVision() &&
                s.hideFinishedClips() && s.includePNG() && s.includeRAW() && s.quietMode());
    EXPECT_FALSE(s.keepOriginals() || s.keepCompressedCopies() || s.addToAlbum() || s.importIntoPhotos() ||
                 s.copyAlbums() || s.copyTitles() || s.writeSearchMarker() || s.keepEditsEditable() ||
                 s.deepAudit() || s.startQueueAutomatically());

    // Writing every value back as it is gives the same file: each key keeps its stored form.
    s.setAlbumName(s.albumName());
    s.setOutputRootPath(s.outputRootPath());
    s.setKeepOriginals(s.keepOriginals());
    s.setOriginalsLayout(s.originalsLayout());
    s.setPhotoYear(s.photoYear());
    s.setLibraryKind(s.libraryKind());
    s.setSpeedMode(s.speedMode());
    s.setSdrCRF(s.sdrCRF());
    s.setMaxDurationDifference(s.maxDurationDifference());
    s.setCustomFrameRate(s.customFrameRate());
    s.setAacBitrate(s.aacBitrate());
    s.setQualityLevel(s.qualityLevel());
    s.setQuietFanLimit(s.quietFanLimit());
    defaults->flush();
    // Comparing text instead of parsed JSON also catches a changed key order or number form, such
    // as 24 turning into 24.0.
    EXPECT_EQ(test::readFile(file), original);
}

TEST_F(Settings, EveryAssignmentAnnouncesAfterStoringAndIsWritten) {
    AppSettings& s = load();
    std::vector<std::string> announced;
    std::string readWhenAnnounced;
    // The callback reads the setting back through its getter. If the signal went out before the
    // value was stored, the old name would be recorded here.
    auto connection = s.changed.connect([&](std::string_view name) {
        announced.emplace_back(name);
        readWhenAnnounced = s.albumName();
    });
    s.setAlbumName("Trash later");
    EXPECT_EQ(announced, std::vector<std::string>{"albumName"});
    EXPECT_EQ(readWhenAnnounced, "Trash later") << "an observer reads the new value";
    EXPECT_EQ(stored().value("albumName", Json()), "Trash later");
    s.setAlbumName("Trash later");
    EXPECT_EQ(announced.size(), 2u) << "an equal value still announces";
    s.setQualityLevel(QualityLevel::high);
    EXPECT_EQ(announced.back(), "qualityLevel") << "named by the property, not by its older key";

    OriginalsLayout layout = OriginalsLayout::standard();
    layout.usesFolders = true;
    s.setOriginalsLayout(layout);
    s.setAacBitrate(AACBitrate::k128);
    s.setPhotoYear(std::nullopt);
    s.setCollisionPolicy(CollisionPolicy::overwrite);
    s.setOutputRootPath("/data/out");
    s.setMaxDurationDifference(Seconds(0.5));
    s.setQuietMode(true);
    s.setCopyKeywords("a, b");
    Json written = stored();
    EXPECT_EQ(written["albumName"], "Trash later");
    EXPECT_EQ(written["originalsLayout"], Json(layout));
    // The bitrate is stored as its number, not as an enumerator name, and a new rate must keep
    // that form.
    EXPECT_EQ(written["aacBitrate"], 128);
    // No year is written as -1 instead of removing the key, matching the rule that a negative year
    // reads as none.
    EXPECT_EQ(written["photoYear"], -1);
    EXPECT_EQ(written["collisionPolicy"], "overwrite");
    // The stored key is outputRoot although the property is named outputRootPath. Renaming the key
    // would lose the folder users have chosen.
    EXPECT_EQ(written["outputRoot"], "/data/out");

    // These follow the first look at the file, so the reopened settings must show the later year
    // 2019 and not the -1 already written.
    s.setPhotoYear(2019);
    s.setSpeedMode(SpeedMode::balanced);
    s.setSdrCRF(19);
    s.setCustomShortSide(640);
    // Reopening destroys the object behind s, so the checks below go through r.
    AppSettings& r = reopen();
    EXPECT_EQ(r.albumName(), "Trash later");
    EXPECT_EQ(r.originalsLayout(), layout);
    EXPECT_EQ(r.aacBitrate(), AACBitrate::k128);
    EXPECT_EQ(r.photoYear(), 2019);
    EXPECT_EQ(r.collisionPolicy(), CollisionPolicy::overwrite);
    EXPECT_EQ(r.outputRootPath(), "/data/out");
    EXPECT_DOUBLE_EQ(r.maxDurationDifference().count(), 0.5);
    EXPECT_TRUE(r.quietMode());
    EXPECT_EQ(r.copyKeywords(), "a, b");
    EXPECT_EQ(r.speedMode(), SpeedMode::balanced);
    EXPECT_EQ(r.sdrCRF(), 19);
    EXPECT_EQ(r.customShortSide(), 640);
}

// Each number setting keeps to its range whoever assigns it; a value that cannot be clamped is
// ignored, and a stored value out of range reads back clamped (or as the default when rejected).
TEST_F(Settings, NumbersKeepToTheirRanges) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // One row assigns a value and states what must remain. Everything passes through double so
    // that integer, floating-point and duration settings fit in the same table; the lambdas below
    // convert at both ends.
    struct Case {
        const char* name;
        std::function<void(AppSettings&, double)> set;
        std::function<double(const AppSettings&)> get;
        double given, kept; // kept: the value afterwards, starting from the default
        // A rejected value leaves the setting as it was and announces nothing, while a clamped one
        // is stored and announced.
        bool rejected = false;
    };
    auto crf = [](AppSettings& s, double v) { s.setSdrCRF(static_cast<int>(v)); };
    auto side = [](AppSettings& s, double v) { s.setCustomShortSide(static_cast<int>(v)); };
    auto fan = [](AppSettings& s, double v) { s.setQuietFanLimit(static_cast<std::int64_t>(v)); };
    auto longest = [](AppSettings& s, double v) { s.setMinLongestSide(static_cast<std::int64_t>(v)); };
    auto rate = [](AppSettings& s, double v) { s.setCustomFrameRate(v); };
    auto gap = [](AppSettings& s, double v) { s.setMaxDurationDifference(Seconds(v)); };
    auto getCrf = [](const AppSettings& s) { return double(s.sdrCRF()); };
    auto getSide = [](const AppSettings& s) { return double(s.customShortSide()); };
    auto getFan = [](const AppSettings& s) { return double(s.quietFanLimit()); };
    auto getLongest = [](const AppSettings& s) { return double(s.minLongestSide()); };
    auto getRate = [](const AppSettings& s) { return s.customFrameRate(); };
    auto getGap = [](const AppSettings& s) { return s.maxDurationDifference().count(); };
    // The short side is held to even numbers, rounding down, with 2 as the least: 901 becomes 900,
    // and 1 and -8 become 2. A frame rate of zero or below is rejected because there is no
    // smallest rate to clamp to. For the duration difference 5 is clamped to 2, yet infinity is
    // rejected like a NaN.
    const Case cases[] = {
        {"sdrCRF", crf, getCrf, 60, 51},
        {"sdrCRF", crf, getCrf, -3, 0},
        {"sdrCRF", crf, getCrf, 30, 30},
        {"customShortSide", side, getSide, 901, 900},
        {"customShortSide", side, getSide, 1, 2},
        {"customShortSide", side, getSide, -8, 2},
        {"quietFanLimit", fan, getFan, 0, 1},
        {"quietFanLimit", fan, getFan, -500, 1},
        {"minLongestSide", longest, getLongest, 0, 1},
        {"customFrameRate", rate, getRate, 0, 20, true},
        {"customFrameRate", rate, getRate, -1, 20, true},
        {"customFrameRate", rate, getRate, nan, 20, true},
        {"customFrameRate", rate, getRate, 29.97, 29.97},
        {"maxDurationDifference", gap, getGap, 5, 2},
        {"maxDurationDifference", gap, getGap, -1, 0},
        {"maxDurationDifference", gap, getGap, nan, 0.25, true},
        {"maxDurationDifference", gap, getGap, inf, 0.25, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " given " + std::to_string(c.given));
        // Each row starts from a fresh store, so a rejected value is compared with the default and
        // not with what the previous row left.
        AppSettings& s = load();
        int announced = 0;
        auto connection = s.changed.connect([&](std::string_view) { ++announced; });
        c.set(s, c.given);
        EXPECT_DOUBLE_EQ(c.get(s), c.kept);
        EXPECT_EQ(announced, c.rejected ? 0 : 1);
        // Disconnected before reopen destroys the settings that own the signal.
        connection.disconnect();
        EXPECT_DOUBLE_EQ(c.get(reopen()), c.kept) << "the stored value is the accepted one";
        ASSERT_TRUE(AppSettings::range(c.name)) << "the table states the range";
    }
    // Neither a text setting nor an unknown name has a range, so callers must expect an empty
    // result.
    EXPECT_FALSE(AppSettings::range("albumName"));
    EXPECT_FALSE(AppSettings::range("noSuchSetting"));
    EXPECT_EQ(AppSettings::range("hdrCRF"), NumberRange::between(0, 51));

    // Seeding the file goes round the setters and tests the reading side alone. The flag matters:
    // without it the migration would replace the CRF of 99 by a preset's value before it could be
    // read as 51. The short side of 7 again rounds down to an even 6.
    AppSettings& stale = load({{"sdrCRF", 99}, {"customShortSide", 7}, {"customFrameRate", -2.0},
                               {"maxDurationDifference", 9.5}, {"quietFanLimit", 0}, {"migratedHardwareDefault", true}});
    EXPECT_EQ(stale.sdrCRF(), 51);
    EXPECT_EQ(stale.customShortSide(), 6);
    EXPECT_DOUBLE_EQ(stale.customFrameRate(), 20.0) << "a rejected stored value reads as the default";
    EXPECT_DOUBLE_EQ(stale.maxDurationDifference().count(), 2.0);
    EXPECT_EQ(stale.quietFanLimit(), 1);
}

TEST_F(Settings, AlbumNameIsTrimmedAndNeverBlank) {
    struct Case { const char* given; const char* kept; };
    // The last name is wrapped in a no-break space and an ideographic space, so trimming has to
    // know Unicode spaces and not just ASCII ones. A name with nothing left after trimming becomes
    // the default.
    for (auto c : {Case{"  Old copies \n", "Old copies"}, Case{"", "To be deleted"}, Case{" \t ", "To be deleted"},
                   Case{"\u00a0Vacances\u3000", "Vacances"}}) {
        SCOPED_TRACE(c.given);
        AppSettings& s = load();
        s.setAlbumName(c.given);
        EXPECT_EQ(s.albumName(), c.kept);
        EXPECT_EQ(reopen().albumName(), c.kept);
    }
    // Seeded in the file and so never seen by the setter, which is why the getter has to deal with
    // blanks too.
    EXPECT_EQ(load({{"albumName", "   "}}).albumName(), "To be deleted") << "a blank stored name";
}

TEST_F(Settings, EncoderAndPresetFollowTheSpeedMode) {
    // With the flag set and no mode stored, the settings start as custom and the seeded encoder
    // and preset stay in place.
    AppSettings& s = load({{"encoder", "videotoolbox"}, {"preset", "slower"}, {"migratedHardwareDefault", true}});
    struct Case { SpeedMode mode; Encoder encoder; const char* preset; };
    // Just the custom mode uses the stored encoder and preset. The others bring their own, so
    // slower shows up in the first row alone, although it stays stored throughout.
    for (auto c : {Case{SpeedMode::custom, Encoder::hardware, "slower"},
                   Case{SpeedMode::fast, Encoder::hardware, "veryfast"},
                   Case{SpeedMode::balanced, Encoder::libx265, "veryfast"},
                   Case{SpeedMode::maximum, Encoder::libx265, "medium"}}) {
        s.setSpeedMode(c.mode);
        EXPECT_EQ(s.effectiveEncoder(), c.encoder) << rawValue(c.mode);
        EXPECT_EQ(s.effectivePreset(), c.preset) << rawValue(c.mode);
        // The profile has to carry the effective values. Filling it from the stored encoder and
        // preset would encode with hardware and slower in each mode.
        EncodingProfile profile = s.encodingProfile();
        EXPECT_EQ(profile.encoder, c.encoder);
        EXPECT_EQ(profile.x265Preset, c.preset);
    }
}

TEST_F(Settings, EncodingProfileAndOutputFormat) {
    AppSettings& s = load();
    s.setOutputResolution(OutputResolution::custom);
    s.setFrameRateLimit(FrameRateLimit::fps30);
    s.setScaler(ScalingAlgorithm::bicubic);
    s.setCustomShortSide(900);
    s.setCustomFrameRate(12.5);
    // The short side is present because the resolution is custom. The stored rate of 12.5 is left
    // out because the limit is fps30.
    OutputFormat format = s.outputFormat();
    EXPECT_EQ(format.resolution, OutputResolution::custom);
    EXPECT_EQ(format.customShortSide, 900);
    EXPECT_EQ(format.frameRate, FrameRateLimit::fps30);
    EXPECT_FALSE(format.customFrameRate.has_value()) << "only a custom limit carries its rate";
    EXPECT_EQ(format.scaler, ScalingAlgorithm::bicubic);
    // Now the roles are swapped: a fixed resolution drops the short side of 900 and a custom limit
    // brings in the stored 12.5.
    s.setOutputResolution(OutputResolution::p720);
    s.setFrameRateLimit(FrameRateLimit::custom);
    EXPECT_FALSE(s.outputFormat().customShortSide.has_value());
    EXPECT_EQ(s.outputFormat().customFrameRate, 12.5);

    s.setAudioMode(AudioMode::aac);
    s.setAacBitrate(AACBitrate::k160);
    s.setQualityLevel(QualityLevel::high);
    s.setSdrCRF(22);
    s.setHdrCRF(20);
    EncodingProfile profile = s.encodingProfile();
    EXPECT_EQ(profile.sdrCRF, 22);
    EXPECT_EQ(profile.hdrCRF, 20);
    EXPECT_EQ(profile.audioMode, AudioMode::aac);
    EXPECT_EQ(profile.aacBitrate, AACBitrate::k160);
    EXPECT_EQ(profile.qualityLevel, QualityLevel::high);
    EXPECT_EQ(profile.usesMeasuredQuality, true);
    EXPECT_EQ(profile.output.resolution, OutputResolution::p720);

    // An automatic resolution is made concrete from the level.
    s.setOutputResolution(OutputResolution::automatic);
    // The high level keeps the original size and standard, set next, gives p1080. The profile
    // therefore holds a definite size, while the setting itself remains automatic.
    EXPECT_EQ(s.encodingProfile().output.resolution, OutputResolution::original);
    s.setQualityLevel(QualityLevel::standard);
    EXPECT_EQ(s.encodingProfile().output.resolution, OutputResolution::p1080);
}

TEST_F(Settings, PhotoPixelCap) {
    AppSettings& s = load();
    struct Case { PhotoResolution resolution; PhotoQuality quality; std::optional<std::int64_t> cap; };
    // An original resolution has no cap even at the smaller quality. With an automatic one the
    // quality decides: none for high, 24 million pixels for balanced and 12 million for smaller.
    for (auto c : {Case{PhotoResolution::original, PhotoQuality::smaller, std::nullopt},
                   Case{PhotoResolution::automatic, PhotoQuality::high, std::nullopt},
                   Case{PhotoResolution::automatic, PhotoQuality::balanced, 24000000},
                   Case{PhotoResolution::automatic, PhotoQuality::smaller, 12000000}}) {
        s.setPhotoResolution(c.resolution);
        s.setPhotoQuality(c.quality);
        EXPECT_EQ(s.photoMaxPixels(), c.cap);
    }
}

TEST_F(Settings, OutputRootAndItsFolders) {
    AppSettings& s = load();
    EXPECT_TRUE(s.usesDefaultOutputRoot());
    fs::path root = Workspace::defaultRoot();
    // Steps out of the default folder and back into it, so the text differs but the place is the
    // same. Comparing the strings without resolving the step would report a custom root.
    s.setOutputRootPath((root / ".." / root.filename()).string());
    EXPECT_TRUE(s.usesDefaultOutputRoot()) << "a parent-folder step reaching the default";
    s.setOutputRootPath("relative/out");
    EXPECT_TRUE(s.usesDefaultOutputRoot()) << "a relative root counts as unset";
    // The subfolders follow the same rule as the check above: with a relative root they are placed
    // under the default one, not under the working directory.
    EXPECT_EQ(s.compressedDirectory(), root / "Compressed");

    s.setOutputRootPath("/data/out");
    EXPECT_FALSE(s.usesDefaultOutputRoot());
    // These paths are all derived from the root by joining fixed names, so changing the root moves
    // the folders and the journal together.
    EXPECT_EQ(s.compressedDirectory(), fs::path("/data/out/Compressed"));
    EXPECT_EQ(s.originalsDirectory(), fs::path("/data/out/Originals"));
    EXPECT_EQ(s.temporaryDirectory(), fs::path("/data/out/Temp"));
    EXPECT_EQ(s.journalPath(), fs::path("/data/out/journal.jsonl"));
    EXPECT_FALSE(fs::exists("/data/out")) << "nothing is created";
}

TEST_F(Settings, PhotoLibraryFolderIsTheStoredOneOrTheDataFolderDefault) {
    // Set before the settings are created, so the expected default does not depend on the data
    // folder of the machine running the test.
    test::ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    AppSettings& s = load();
    const fs::path fallback = "/srv/data/Shrinkwell/Library";
    EXPECT_EQ(s.photoLibraryFolder(), fallback) << "nothing stored";
    s.setPhotoLibraryPath("Pictures/Library");
    EXPECT_EQ(s.photoLibraryFolder(), fallback) << "a relative folder counts as unset";
    s.setPhotoLibraryPath("/media/photos/Library");
    EXPECT_EQ(s.photoLibraryFolder(), fs::path("/media/photos/Library"));
    // An absolute folder is stored as given, under the key photoLibrary and not under the
    // property's name.
    EXPECT_EQ(stored()["photoLibrary"], "/media/photos/Library");
}

} // namespace
} // namespace shrinkwell
