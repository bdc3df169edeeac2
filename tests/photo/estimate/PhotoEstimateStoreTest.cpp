// The photo estimate store: its file, its lookups and its measuring runs, over samples the test
// describes (PhotoEstimateFakes.h).
#include "photo/estimate/PhotoEstimateStore.h"
#include "photo/estimate/PhotoSampler.h"

#include "PhotoEstimateFakes.h"
#include "PumpMainQueue.h"
#include "TestSupport.h"
#include "runtime/Json.h"
#include "runtime/QualityOfService.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace shrinkwell;
using namespace shrinkwell::test;
using G = PhotoEstimateGroup;

namespace {

// The defaults give 4000 x 3000 = 12 million pixels, below the 24 million limit the downscale
// tests use, so a test that wants a downscale has to set larger dimensions itself. The filename
// ends in .jpg whatever type is passed; the type is carried by uniformTypeIdentifier.
PhotoCandidate photo(const std::string& id, const std::string& uti, std::int64_t bytes) {
    PhotoCandidate p;
    p.id = id;
    p.filename = id + ".jpg";
    p.uniformTypeIdentifier = uti;
    p.sizeBytes = bytes;
    p.pixelWidth = 4000;
    p.pixelHeight = 3000;
    return p;
}

// The default of 1,000,000 bytes puts the photo in the jpegSmall group, which the run tests look
// up by name. A 7,000,000 byte JPEG falls outside it, so changing the default can break those
// lookups.
PhotoCandidate jpeg(const std::string& id, std::int64_t bytes = 1'000'000) { return photo(id, "public.jpeg", bytes); }

PhotoCandidate livePhoto(const std::string& id, std::int64_t bytes) {
    PhotoCandidate p = photo(id, "public.heic", bytes);
    p.mediaSubtypes = PhotoSubtype::live;
    return p;
}

// Ids run from prefix0 to prefix(count - 1). Tests that start several runs give each its own
// prefix, so that a sample can be traced to the run that asked for it.
std::vector<PhotoCandidate> jpegs(const std::string& prefix, int count) {
    std::vector<PhotoCandidate> list;
    for (int i = 0; i < count; ++i) list.push_back(jpeg(prefix + std::to_string(i)));
    return list;
}

std::vector<MediaItem> itemsOf(const std::vector<PhotoCandidate>& photos) {
    return std::vector<MediaItem>(photos.begin(), photos.end());
}

// Stores are locals of the test bodies, so they are destroyed before these members. The members
// then go in reverse order of declaration, which leaves the temporary folder until last.
class PhotoEstimateStoreTest : public ::testing::Test {
protected:
    // The "store" folder is not created by the fixture, so a save has to create it.
    fs::path file() const { return dir / "store" / "photo-estimates.json"; }
    // Each call builds a new store over the same path, so opening again after a save or a
    // destruction shows what reached the disk, as a new launch would see it.
    std::unique_ptr<PhotoEstimateStore> open() {
        return std::make_unique<PhotoEstimateStore>(file(), main, samples.source());
    }
    // Results and the end of a run come back through the main queue, which moves on only while the
    // test pumps it. Waiting for isMeasuring() without pumping would hang.
    bool finished(PhotoEstimateStore& store) {
        return pumpUntil(main, [&] { return !store.isMeasuring(); });
    }
    // A run's end writes the file on a thread of its own.
    bool written() {
        return pumpUntil(main, [&] { return fs::exists(file()); });
    }

    TempDir dir;
    ManualMainQueue main;
    FakeSamples samples; // outlives the stores that measure with it
};

} // namespace

// A quality that has no entry needs measuring for any photo, but an empty list of photos asks for
// nothing, even in an empty store.
TEST_F(PhotoEstimateStoreTest, AMissingFileGivesAnEmptyStore) {
    auto store = open();
    EXPECT_TRUE(store->ratios().empty());
    EXPECT_TRUE(store->exact().empty());
    for (auto quality : allCases<PhotoQuality>()) EXPECT_TRUE(store->groupRatios(quality).empty());
    EXPECT_TRUE(store->needsMeasuring({jpeg("a")}, PhotoQuality::high));
    EXPECT_FALSE(store->needsMeasuring({}, PhotoQuality::high));
    EXPECT_FALSE(fs::exists(file())) << "loading never writes";
}

TEST_F(PhotoEstimateStoreTest, SavesAndLoadsTheWholeDocument) {
    auto store = open();
    store->recordExact(MediaItem(jpeg("a")), PhotoQuality::balanced, PhotoResolution::original, 1000, 400);
    store->save(); // into a folder that does not exist yet
    const std::string text = readFile(file());
    EXPECT_EQ(text.find('\n'), std::string::npos) << "written compact";
    auto document = parseJson(text).value();
    ASSERT_TRUE(document.contains("ratios"));
    const double created = document["exact"].begin()->at("createdAt").get<double>();
    EXPECT_NEAR(created, referenceSeconds(Clock::now()), 60) << "seconds since 2001";

    // The second store is opened while the first is still alive, so what it holds can only have
    // come from the explicit save().
    auto reloaded = open();
    ASSERT_EQ(reloaded->exact().size(), 1u);
    auto written = store->exact().begin()->second;
    auto read = reloaded->exact().begin()->second;
    // Seconds in a double keep the date to well under a microsecond.
    EXPECT_LT(std::chrono::abs(read.createdAt - written.createdAt), std::chrono::microseconds(1));
    // The dates were compared with a tolerance above; making them equal here lets the comparison
    // below cover the remaining fields exactly.
    read.createdAt = written.createdAt;
    EXPECT_EQ(read, written);
    EXPECT_EQ(read.notes, std::vector<std::string>{"photo"});
}

// Loading is all or nothing: one bad entry anywhere discards the valid ones beside it, both ratios
// and exact estimates.
TEST_F(PhotoEstimateStoreTest, ADocumentThatDoesNotDecodeAsAWholeCountsAsEmpty) {
    const std::string ratios = R"("ratios":{"balanced":{"png":{"samples":[0.3],"mean":0.3,"low":0.3,"high":0.3}}})";
    const std::string estimate =
        R"({"mode":"accurate","originalBytes":10,"estimatedBytes":5,"lowBytes":5,"highBytes":5,"sampleCount":1,)"
        R"("sampleKbps":[],"audioKbps":0,"isFullEncode":true,"notes":["photo"],"createdAt":1.5})";
    // 16 is the length of the removed text, comma included. The date is the last field, so what
    // remains is still valid JSON that lacks one required field.
    std::string withoutDate = estimate;
    withoutDate.replace(withoutDate.find(R"(,"createdAt":1.5)"), 16, "");
    // Besides the cases marked below, the second text pairs a good estimate with one that has no
    // date, the third lacks "low", the fourth and fifth have an array where an object belongs, and
    // the last gives sourceBytes as a string.
    const std::vector<std::string> broken{
        "{" + ratios + "}",                                             // "exact" missing
        "{" + ratios + R"(,"exact":{"good":)" + estimate + R"(,"bad":)" + withoutDate + "}}",
        R"({"ratios":{"balanced":{"png":{"samples":[0.3],"mean":0.3,"high":0.3}}},"exact":{}})",
        R"({"ratios":{"balanced":[]},"exact":{}})",
        R"({"ratios":[],"exact":{}})",
        "{" + ratios + R"(,"exact":{})",                               // cut short
        "{" + ratios + R"(,"exact":{},"unfinished":{"balanced":{"png":[{"id":"a","sourceBytes":"10","outputBytes":5}]}}})",
    };
    for (const auto& text : broken) {
        SCOPED_TRACE(text);
        writeFile(file(), text);
        auto store = open();
        EXPECT_TRUE(store->ratios().empty());
        EXPECT_TRUE(store->exact().empty());
    }
    // The same ratio and estimate load once the document is complete, which shows that the cases
    // above fail because of their defects and not because of the shared pieces.
    writeFile(file(), "{" + ratios + R"(,"exact":{"photos:A\/L0\/001|10|0|high":)" + estimate + "}}");
    auto store = open();
    EXPECT_EQ(store->groupRatios(PhotoQuality::balanced).at(G::png).mean, 0.3);
    EXPECT_TRUE(store->exact().count("photos:A/L0/001|10|0|high")) << "escaped slashes read as slashes";
}

// A file may hold names this build has no enum value for, here the group "jpegHuge" and the
// quality "extreme". Lookups by enum leave them out, but the store must keep them so that a save
// does not lose them.
TEST_F(PhotoEstimateStoreTest, KeepsGroupAndQualityNamesItDoesNotKnow) {
    const std::string text =
        R"({"ratios":{"balanced":{"jpegHuge":{"samples":[0.4],"mean":0.4,"low":0.4,"high":0.4},)"
        R"("raw":{"samples":[0.2],"mean":0.2,"low":0.2,"high":0.2}},"extreme":{}},"exact":{}})";
    writeFile(file(), text);
    auto store = open();
    auto known = store->groupRatios(PhotoQuality::balanced);
    EXPECT_EQ(known.size(), 1u);
    EXPECT_TRUE(known.count(G::raw));
    store->save();
    // Parsed values are compared, so key order and spacing do not matter. The text has no
    // "unfinished" key, so the save must not add an empty one either.
    EXPECT_EQ(parseJson(readFile(file())), parseJson(text)) << "written back unchanged";
}

TEST_F(PhotoEstimateStoreTest, NeedsMeasuringWhenAPhotosGroupHasNoRatio) {
    // The three qualities differ on purpose: "balanced" has two groups, "smaller" has an entry
    // without groups, and "high" is absent.
    writeFile(file(), R"({"ratios":{"balanced":{"jpegSmall":{"samples":[0.5],"mean":0.5,"low":0.5,"high":0.5},)"
                      R"("png":{"samples":[0.3],"mean":0.3,"low":0.3,"high":0.3}},"smaller":{}},"exact":{}})");
    auto store = open();
    // A GIF belongs to no group that can be measured, so it can only ask for a run when its
    // quality has no entry at all.
    const PhotoCandidate gif = photo("g", "com.compuserve.gif", 100);
    struct Case {
        std::vector<PhotoCandidate> photos;
        PhotoQuality quality;
        bool needs;
    };
    // With an entry present, each photo's group is looked up in it. The small JPEG finds jpegSmall
    // under "balanced" but nothing under "smaller", and one photo without a ratio, such as the
    // live photo in the second case, is enough to need a run.
    for (const Case& c : std::vector<Case>{
             {{jpeg("s")}, PhotoQuality::balanced, false},
             {{jpeg("s"), livePhoto("l", 3'000'000)}, PhotoQuality::balanced, true},
             {{jpeg("big", 7'000'000)}, PhotoQuality::balanced, true},
             {{gif}, PhotoQuality::high, true},     // never measured: any photo at all
             {{gif}, PhotoQuality::smaller, false}, // an entry, even an empty one
             {{jpeg("s")}, PhotoQuality::smaller, true},
             {{}, PhotoQuality::high, false},
         }) {
        SCOPED_TRACE(rawValue(c.quality) + " " + std::to_string(c.photos.size()));
        EXPECT_EQ(store->needsMeasuring(c.photos, c.quality), c.needs);
    }
}

// 8000 x 6000 is 48 million pixels, over the 24 million limit, so the balanced key under automatic
// resolution ends in the target size. Where no downscale applies the suffix is missing, and
// automatic and original resolution then share one key, as high quality and live photos show.
TEST_F(PhotoEstimateStoreTest, ExactKeysNameTheDownscaleThatWasMeasured) {
    PhotoCandidate large = jpeg("L/L0/001", 20'000'000);
    large.pixelWidth = 8000;
    large.pixelHeight = 6000;
    // The expected size is taken from the downscale code itself, so the test does not depend on
    // how the sides are rounded.
    const auto target = PhotoDownscale::target(8000, 6000, 24'000'000).value();
    const std::string base = "photos:L/L0/001|20000000|0|";
    EXPECT_EQ(PhotoEstimateStore::key(MediaItem(large), PhotoQuality::balanced, PhotoResolution::automatic),
              base + "balanced|" + std::to_string(target.width) + "x" + std::to_string(target.height));
    EXPECT_EQ(PhotoEstimateStore::key(MediaItem(large), PhotoQuality::high, PhotoResolution::automatic), base + "high");
    EXPECT_EQ(PhotoEstimateStore::key(MediaItem(large), PhotoQuality::balanced, PhotoResolution::original),
              base + "balanced");
    PhotoCandidate live = large;
    live.mediaSubtypes = PhotoSubtype::live;
    EXPECT_EQ(PhotoEstimateStore::key(MediaItem(live), PhotoQuality::balanced, PhotoResolution::automatic),
              base + "balanced");
}

// Only the video part of a live photo is encoded. Of 6,000,000 bytes the video takes 2,500,000, so
// the still is the other 3,500,000; with the video at 1,000,000 the estimate is 4,500,000. Low and
// high equal it because this is a full encode and not a range.
TEST_F(PhotoEstimateStoreTest, AnExactLivePhotoEstimateCountsItsStillAsItIs) {
    const TimePoint now = Clock::now();
    auto e = PhotoEstimateStore::exactEstimate(MediaItem(livePhoto("l", 6'000'000)), 2'500'000, 1'000'000, now);
    EXPECT_EQ(e.originalBytes, 6'000'000);
    EXPECT_EQ(e.estimatedBytes, 4'500'000);
    EXPECT_EQ(e.lowBytes, 4'500'000);
    EXPECT_EQ(e.highBytes, 4'500'000);
    EXPECT_EQ(e.mode, EstimateMode::accurate);
    EXPECT_TRUE(e.isFullEncode);
    EXPECT_EQ(e.sampleCount, 1);
    EXPECT_EQ(e.createdAt, now);
    // A video measured larger than the item leaves no rest.
    auto larger = PhotoEstimateStore::exactEstimate(MediaItem(livePhoto("l", 2'000'000)), 2'500'000, 1'000'000, now);
    // The rest is held at zero instead of going negative, and the original size rises from the
    // item's 2,000,000 to the measured 2,500,000.
    EXPECT_EQ(larger.originalBytes, 2'500'000);
    EXPECT_EQ(larger.estimatedBytes, 1'000'000);
    // For a plain photo nothing is added: the measured source size of 5,000,000 replaces the
    // item's own 6,000,000.
    auto still = PhotoEstimateStore::exactEstimate(MediaItem(jpeg("j", 6'000'000)), 5'000'000, 1'000'000, now);
    EXPECT_EQ(still.originalBytes, 5'000'000);
    EXPECT_EQ(still.estimatedBytes, 1'000'000);
}

TEST_F(PhotoEstimateStoreTest, AGroupRunMeasuresAtMostTwelveOfThirtySixFourAtATime) {
    // All fifty photos fall in one group, so the total is that group's limit of twelve and not the
    // number of photos.
    auto store = open();
    bool then = false;
    store->measure(jpegs("j", 50), PhotoQuality::balanced, dir.path(), [&] { then = true; });
    EXPECT_TRUE(store->isMeasuring());
    EXPECT_EQ(store->progressTotal(), 12);
    ASSERT_TRUE(finished(*store));
    EXPECT_TRUE(then);
    EXPECT_EQ(store->progressDone(), 12);
    EXPECT_LE(samples.mostAtOnce.load(), 4);
    EXPECT_GE(samples.measured().size(), 12u);
    // When the twelfth sample arrives, up to three others may still be running beside it, hence 12
    // + 3 = 15.
    EXPECT_LE(samples.measured().size(), 15u) << "no more are started once twelve are in";
    EXPECT_EQ(samples.fetches.load(), 1) << "one asset fetch per group";
    auto ratio = store->groupRatios(PhotoQuality::balanced).at(G::jpegSmall);
    EXPECT_EQ(ratio.samples.size(), 12u);
    // The fake measures 1000 to 500 for each photo. 0.5 is exact in binary, so the mean can be
    // compared without a tolerance.
    EXPECT_EQ(ratio.mean, 0.5);
    EXPECT_EQ(store->lastNote(), std::nullopt);
    EXPECT_TRUE(written());
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("estimate-")) << "sample folders are removed";
}

// Sample encodes compete with the window's thread for the CPU; at its priority they held it for
// hundreds of milliseconds on a busy machine.
TEST_F(PhotoEstimateStoreTest, SamplesAreEncodedBelowTheCallersPriority) {
    // A higher nice value means a lower priority, so the checks below expect the samples to run at
    // or above the background value.
    const int callerNice = ::getpriority(PRIO_PROCESS, 0);
    if (callerNice >= niceValue(QualityOfService::background))
        GTEST_SKIP() << "this test already runs at background priority, so a lower one cannot be seen";
    auto store = open();
    store->measure(jpegs("j", 6), PhotoQuality::balanced, dir.path());
    ASSERT_TRUE(finished(*store));
    // Group runs and exact runs are started through different calls, so both are tried: 6 + 3 = 9
    // measures.
    store->measureExact(itemsOf(jpegs("e", 3)), PhotoQuality::high, PhotoResolution::original, dir.path());
    ASSERT_TRUE(finished(*store));
    EXPECT_EQ(samples.measured().size(), 9u);
    // leastNice holds the smallest value seen over both runs, so this one check covers the nine
    // measures.
    EXPECT_GE(samples.leastNice.load(), niceValue(QualityOfService::background));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), callerNice) << "the calling thread keeps its priority";
}

// Of five photos, j1 is only in the cloud and j3 has no asset, and with just five there are no
// spares to replace them. j0, j2 and j4 remain, so progress ends at 3 of 5 and the ratio rests on
// three samples.
TEST_F(PhotoEstimateStoreTest, PhotosThatGiveNoSampleAreReplacedOrLeftOut) {
    auto store = open();
    auto five = jpegs("j", 5);
    samples.cloudOnly = {"j1"};
    samples.gone = {"j3"};
    samples.sizes["j0"] = {0, 700}; // an unreadable source size counts as ratio 1
    store->measure(five, PhotoQuality::high, dir.path());
    EXPECT_EQ(store->progressTotal(), 5);
    ASSERT_TRUE(finished(*store));
    EXPECT_EQ(store->progressDone(), 3);
    auto ratio = store->groupRatios(PhotoQuality::high).at(G::jpegSmall);
    EXPECT_EQ(ratio.samples.size(), 3u);
    // j2 and j4 give 0.5, so the 1.0 can only come from j0, whose source size of zero cannot be
    // divided by.
    EXPECT_EQ(*std::max_element(ratio.samples.begin(), ratio.samples.end()), 1.0);
}

TEST_F(PhotoEstimateStoreTest, ARunWithNothingLocalKeepsEarlierRatiosAndSaysSo) {
    // The stored 0.4 differs from the 0.5 the fake would give, so a replaced ratio would show.
    writeFile(file(), R"({"ratios":{"balanced":{"jpegSmall":{"samples":[0.4],"mean":0.4,"low":0.4,"high":0.4}}},"exact":{}})");
    auto store = open();
    samples.cloudOnly = {"j0", "j1", "j2"};
    bool then = false;
    store->measure(jpegs("j", 3), PhotoQuality::balanced, dir.path(), [&] { then = true; });
    ASSERT_TRUE(finished(*store));
    // A run without a single sample still ends normally and calls its completion.
    EXPECT_TRUE(then);
    EXPECT_EQ(store->progressDone(), 0);
    EXPECT_EQ(store->groupRatios(PhotoQuality::balanced).at(G::jpegSmall).mean, 0.4);
    EXPECT_EQ(store->lastNote(), PhotoEstimateStore::nothingLocalNote);
}

TEST_F(PhotoEstimateStoreTest, NothingStartsWithoutWorkOrWhileMeasuring) {
    auto store = open();
    bool then = false;
    // An edited live photo whose edit is not rendered cannot be sampled, and neither can the GIF,
    // so the run below has no candidates and must not start.
    PhotoCandidate unrendered = livePhoto("l", 3'000'000);
    unrendered.isEdited = true;
    unrendered.liveEdit = LiveEdit::notRendered;
    store->measure({photo("g", "com.compuserve.gif", 100), unrendered}, PhotoQuality::balanced, dir.path(),
                   [&] { then = true; });
    EXPECT_FALSE(store->isMeasuring());
    // A default item does not come from a photo, so an exact run has nothing to encode.
    MediaItem video;
    store->measureExact({video}, PhotoQuality::balanced, PhotoResolution::automatic, dir.path());
    EXPECT_FALSE(store->isMeasuring());

    // Holding the encodes keeps the first run going for certain while the two other calls are
    // made.
    samples.hold();
    store->measure(jpegs("a", 2), PhotoQuality::balanced, dir.path());
    ASSERT_TRUE(samples.waitForWaiting(std::min<int>(2, int(PhotoSampler::atOnce))));
    store->measure(jpegs("b", 2), PhotoQuality::high, dir.path(), [&] { then = true; });
    store->measureExact(itemsOf(jpegs("c", 2)), PhotoQuality::high, PhotoResolution::automatic, dir.path());
    samples.release();
    ASSERT_TRUE(finished(*store));
    // Anything still posted gets its chance to run before the checks that nothing happened. Calls
    // made during a run are dropped, not queued for later.
    main.pump();
    EXPECT_FALSE(then);
    EXPECT_TRUE(store->groupRatios(PhotoQuality::high).empty());
    EXPECT_TRUE(store->exact().empty());
}

TEST_F(PhotoEstimateStoreTest, ACancelledRunLeavesTheStoreAndTheNextRunAlone) {
    auto store = open();
    int cancelledThen = 0;
    // The run is done, but its three samples and its end still wait in the main queue.
    store->measure(jpegs("a", 3), PhotoQuality::balanced, dir.path(), [&] { ++cancelledThen; });
    // Three samples and the end of the run make four posts. They are waited for without pumping,
    // so the store has seen none of them when it is cancelled.
    ASSERT_TRUE(waitPosted(main, 4));
    store->cancel();
    EXPECT_FALSE(store->isMeasuring());
    bool then = false;
    store->measure(jpegs("b", 3), PhotoQuality::high, dir.path(), [&] { then = true; });
    // Pumping for the new run also delivers the four old posts, so the store has to tell which run
    // a post belongs to.
    ASSERT_TRUE(finished(*store));
    EXPECT_TRUE(then);
    EXPECT_EQ(cancelledThen, 0);
    EXPECT_EQ(store->progressDone(), 3) << "the old run's samples never count";
    EXPECT_FALSE(store->ratios().count("balanced"));
    EXPECT_EQ(store->groupRatios(PhotoQuality::high).at(G::jpegSmall).samples.size(), 3u);

    // A new run starts while a cancelled one still waits for its encodes.
    samples.hold();
    store->measure(jpegs("c", 6), PhotoQuality::smaller, dir.path(), [&] { ++cancelledThen; });
    // As many encodes wait as the samplers run at once: fewer on a computer with fewer CPUs.
    ASSERT_TRUE(samples.waitForWaiting(std::min<int>(4, int(PhotoSampler::atOnce))));
    store->cancel();
    // The old encodes are still blocked here, so cancel() must not wait for them, and their late
    // results must not reach this exact run.
    store->measureExact(itemsOf(jpegs("d", 2)), PhotoQuality::high, PhotoResolution::original, dir.path());
    EXPECT_TRUE(store->isMeasuring());
    samples.release();
    ASSERT_TRUE(finished(*store));
    EXPECT_EQ(cancelledThen, 0);
    EXPECT_FALSE(store->ratios().count("smaller"));
    EXPECT_EQ(store->exact().size(), 2u);
}

// Stop and Quit keep what a run measured: the next launch goes on from there instead of from nothing.
TEST_F(PhotoEstimateStoreTest, AStoppedRunGoesOnFromItsSamplesAtTheNextLaunch) {
    const auto photos = jpegs("j", 30);
    std::vector<std::string> first;
    {
        auto store = open();
        // The first three measures pass and the rest block, so progress stops at exactly three,
        // well short of the twelve that would finish the run.
        samples.hold(3);
        store->measure(photos, PhotoQuality::balanced, dir.path());
        ASSERT_TRUE(pumpUntil(main, [&] { return store->progressDone() == 3; }));
        // Cancelling has to come before release(): otherwise the held encodes could finish and add
        // samples beyond the three.
        store->cancel();
        samples.release();
        for (const auto& sample : store->unfinished().at("balanced").at("jpegSmall")) first.push_back(sample.id);
    } // quits: what was kept is written
    ASSERT_EQ(first.size(), 3u);
    // New measures now give 0.2, so a kept sample can be told from a fresh one by its ratio.
    for (const auto& p : photos) samples.sizes[p.id] = {1000, 200}; // the kept ones measured 0.5

    // One of the measured photos left the library meanwhile: its sample no longer counts.
    auto remaining = photos;
    std::erase_if(remaining, [&](const PhotoCandidate& p) { return p.id == first[0]; });
    auto store = open();
    // The fake logs a photo before it blocks, so the log may hold more than three ids by now. The
    // second run's entries start at this index.
    const auto measuredBefore = samples.measured().size();
    store->measure(remaining, PhotoQuality::balanced, dir.path());
    // The kept samples count as soon as the run starts, before anything is pumped: three less the
    // one whose photo is gone.
    EXPECT_EQ(store->progressDone(), 2);
    EXPECT_EQ(store->progressTotal(), 12);
    ASSERT_TRUE(finished(*store));
    EXPECT_EQ(store->progressDone(), 12);
    const auto measured = samples.measured();
    // Ten more samples fill the group to twelve. first[0] is left out of the search because its
    // photo is not among those offered.
    for (size_t i = measuredBefore; i < measured.size(); ++i)
        EXPECT_TRUE(std::find(first.begin() + 1, first.end(), measured[i]) == first.end()) << "measured again: " << measured[i];
    const auto ratio = store->groupRatios(PhotoQuality::balanced).at(G::jpegSmall);
    EXPECT_EQ(ratio.samples.size(), 12u);
    EXPECT_EQ(std::count(ratio.samples.begin(), ratio.samples.end(), 0.5), 2) << "the kept samples count";
    // A completed run turns its samples into a ratio, so nothing is left to go on from.
    EXPECT_TRUE(store->unfinished().empty());
    // Destroying the store makes sure its last write is on disk before the file is read.
    store.reset();
    EXPECT_FALSE(parseJson(readFile(file())).value().contains("unfinished"));
}

// Listeners are told once even when there was nothing to stop, and no file is written because
// nothing was measured.
TEST_F(PhotoEstimateStoreTest, CancelWithoutARunOnlyClearsTheFlag) {
    auto store = open();
    int changes = 0;
    auto connection = store->activityChanged.connect([&] { ++changes; });
    store->cancel();
    EXPECT_FALSE(store->isMeasuring());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PhotoEstimateStoreTest, AnExactRunRecordsEachMeasuredPhotoAndCountsTheRest) {
    auto store = open();
    auto ten = jpegs("p", 10);
    samples.cloudOnly = {"p2", "p5", "p7"};
    auto items = itemsOf(ten);
    // Size is part of the key, so this 2,000,000 byte duplicate would get a key of its own if it
    // were recorded under its own item.
    MediaItem duplicate(jpeg("p0", 2'000'000)); // same identifier: recorded against the first item
    items.push_back(duplicate);
    store->measureExact(items, PhotoQuality::balanced, PhotoResolution::original, dir.path());
    EXPECT_EQ(store->progressTotal(), 11);
    ASSERT_TRUE(finished(*store));
    // Eleven items less three in the cloud leave eight measured, and the two with identifier p0
    // share one key, so seven estimates remain.
    EXPECT_EQ(store->exact().size(), 7u);
    EXPECT_TRUE(store->exact().count(PhotoEstimateStore::key(items[0], PhotoQuality::balanced, PhotoResolution::original)));
    EXPECT_FALSE(store->exact().count(PhotoEstimateStore::key(duplicate, PhotoQuality::balanced, PhotoResolution::original)));
    EXPECT_EQ(store->lastNote(), "3 of 11 photos are not on this computer and were not measured.");
    EXPECT_TRUE(written());
}

TEST_F(PhotoEstimateStoreTest, AnExactRunLimitsPixelsOnlyOfPhotosThatAreDownscaled) {
    auto store = open();
    PhotoCandidate large = jpeg("large", 20'000'000);
    large.pixelWidth = 8000;
    large.pixelHeight = 6000;
    PhotoCandidate live = livePhoto("live", 5'000'000);
    PhotoCandidate screenshot = photo("shot", "public.png", 1'000'000);
    screenshot.mediaSubtypes = PhotoSubtype::screenshot;
    PhotoCandidate edited = jpeg("edited");
    edited.isEdited = true;
    store->measureExact(itemsOf({large, live, screenshot, edited}), PhotoQuality::balanced, PhotoResolution::automatic,
                        dir.path());
    ASSERT_TRUE(finished(*store));
    // The limits are kept by photo id, and an empty one means the job set no pixel limit. Only
    // "large", with 48 million pixels, gets the 24 million limit.
    EXPECT_EQ(samples.limits(), (std::map<std::string, std::optional<std::int64_t>>{
                                    {"large", 24'000'000}, {"live", std::nullopt}, {"shot", std::nullopt}, {"edited", std::nullopt}}));
    EXPECT_TRUE(store->exact().count(PhotoEstimateStore::key(MediaItem(large), PhotoQuality::balanced, PhotoResolution::automatic)));
    // This run replaces the limit logged for "large", so the check after it sees the second run's
    // job.
    store->measureExact(itemsOf({large}), PhotoQuality::balanced, PhotoResolution::original, dir.path());
    ASSERT_TRUE(finished(*store));
    EXPECT_EQ(samples.limits().at("large"), std::nullopt) << "original resolution: full size";
}

// The file is written on another thread after a run, so a store that is destroyed at once must not
// return before its results are on disk.
TEST_F(PhotoEstimateStoreTest, WhatARunMeasuredIsOnDiskOnceTheStoreGoesEvenRightAfterTheRun) {
    // kept is asked twice, of the store that measured and of one opened afterwards, so a failure
    // shows whether the run or the write lost the result.
    struct Case {
        const char* name;
        std::function<void(PhotoEstimateStore&)> run;
        std::function<bool(const PhotoEstimateStore&)> kept;
    };
    for (const auto& c : {
             Case{"group ratios",
                  [&](PhotoEstimateStore& store) { store.measure(jpegs("g", 20), PhotoQuality::high, dir.path()); },
                  [](const PhotoEstimateStore& store) { return store.ratios().count("high") == 1; }},
             Case{"exact estimates",
                  [&](PhotoEstimateStore& store) {
                      store.measureExact(itemsOf(jpegs("e", 5)), PhotoQuality::balanced, PhotoResolution::original,
                                         dir.path());
                  },
                  [](const PhotoEstimateStore& store) { return store.exact().size() == 5; }},
         }) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so what the previous case wrote can neither be loaded
        // nor satisfy the check.
        fs::remove_all(file().parent_path());
        auto store = open();
        c.run(*store);
        ASSERT_TRUE(finished(*store));
        ASSERT_TRUE(c.kept(*store));
        store.reset(); // no wait for the writer first
        EXPECT_TRUE(c.kept(*open()));
    }
}
