/*
 * Checks the samples a layout window shows: a made-up demo set at first, then a few originals
 * picked from the library. Picking is a plain function over candidate lists and is tested as such.
 * Loading shows the picked samples at once, asks an injected lookup for fuller facts away from the
 * calling thread, and swaps those in when the ManualMainQueue is pumped. The first load settles
 * for good which set is used; later loads change nothing.
 */
#include "appmodel/layout/OriginalsSamples.h"

#include "PumpMainQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace shrinkwell {
namespace {

using K = OriginalFacts::Kind;

// Subtypes is a bit mask, so flags can be combined. Without a day the creation date stays unset,
// which pick ranks behind every dated photo. No uniform type is set, so a RAW file can be told
// only by its filename here.
PhotoCandidate photo(std::string id, std::string filename, uint64_t subtypes, std::optional<int> day) {
    PhotoCandidate p;
    p.id = std::move(id);
    p.filename = std::move(filename);
    p.mediaSubtypes = subtypes;
    if (day) p.creationDate = fromUtc(2026, 1, *day);
    return p;
}

// The source decides whether pick may use the video: one from the photo library can be chosen, a
// local file cannot.
MediaItem video(MediaSource source, std::string filename, std::optional<int> day) {
    MediaItem v;
    v.source = std::move(source);
    v.filename = std::move(filename);
    if (day) v.creationDate = fromUtc(2026, 1, *day);
    return v;
}

std::vector<std::string> ids(const std::vector<OriginalsSamples::Picked>& picked) {
    std::vector<std::string> out;
    for (const auto& p : picked) out.push_back(p.identifier);
    return out;
}

TEST(OriginalsSamples, DemoSetHoldsTheSevenMadeUpOriginals) {
    const auto& demo = OriginalsSamples::demo();
    // Stops here on a wrong count, since the lines below index up to the seventh sample.
    ASSERT_EQ(demo.size(), 7u);
    EXPECT_EQ(demo[0].extensions, (std::vector<std::string>{"HEIC", "MOV"}));
    // Extensions keep the case they were given, lower case here and upper case above.
    EXPECT_EQ(demo[5].extensions, (std::vector<std::string>{"png"}));
    EXPECT_EQ(demo[2].facts.rating, 4);
    EXPECT_EQ(demo[0].facts.creationDate, fromUtc(2026, 7, 14, 13, 5, 33));
    EXPECT_FALSE(demo[6].facts.creationDate);
    // The tree test relies on this pair of equal names for its numbered file.
    EXPECT_EQ(demo[3].facts.originalName, demo[4].facts.originalName);
    for (const auto& s : demo) EXPECT_EQ(s.facts.timeZoneOffset, 3600);
}

TEST(OriginalsSamples, PickChoosesTheNewestOfEachKindInAFixedOrder) {
    using namespace photos::Subtype;
    // Dated later than the other videos, so it would come first if local files were considered.
    const MediaItem local = video(MediaSource::file("/v/new.mov"), "new.mov", 30);
    struct Case {
        const char* what;
        std::vector<PhotoCandidate> photos;
        std::vector<MediaItem> videos;
        std::vector<std::string> expected;
    };
    // Photos give one item per kind, in the order live, plain, RAW, portrait, screenshot,
    // panorama; videos then fill what is left of seven, newest first. With one RAW photo both
    // videos fit, v2 of day 9 before v1 of day 2. With all six photo kinds a single place remains,
    // which v2 of day 3 takes from v1 of day 2.
    const Case cases[] = {
        {"live, photo, RAW", {photo("raw", "a.NEF", 0, 5), photo("p", "b.jpg", 0, 4), photo("l", "c.HEIC", live, 3)}, {}, {"l", "p", "raw"}},
        {"RAW and two videos", {photo("raw", "a.NEF", 0, 5)},
         {video(MediaSource::photos("v1"), "1.mov", 2), video(MediaSource::photos("v2"), "2.mov", 9), local},
         {"raw", "v2", "v1"}},
        {"every kind cut at seven",
         {photo("pan", "p.jpg", panorama, 1), photo("scr", "s.png", screenshot, 1), photo("por", "d.HEIC", depthEffect, 1),
          photo("raw", "r.DNG", 0, 1), photo("p", "p.jpg", 0, 1), photo("l", "l.HEIC", live, 1)},
         {video(MediaSource::photos("v1"), "1.mov", 2), video(MediaSource::photos("v2"), "2.mov", 3)},
         {"l", "p", "raw", "por", "scr", "pan", "v2"}},
        {"local files never", {}, {local}, {}},
        {"equal dates keep the first, newer replaces, no date is oldest",
         {photo("first", "a.jpg", 0, 3), photo("same", "b.jpg", 0, 3), photo("undated", "c.jpg", 0, std::nullopt)}, {}, {"first"}},
        {"newer wins", {photo("old", "a.jpg", 0, 3), photo("new", "b.jpg", 0, 4)}, {}, {"new"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(OriginalsSamples::pick(c.photos, c.videos)), c.expected) << c.what;
}

TEST(OriginalsSamples, AScreenshotFlaggedLiveIsAScreenshotWithoutItsVideo) {
    // Both flags are set on one photo, so the order in which they are checked decides the kind.
    auto picked = OriginalsSamples::pick({photo("s", "Shot.PNG", photos::Subtype::screenshot | photos::Subtype::live, 2)}, {});
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].sample.facts.kind, K::screenshot);
    EXPECT_EQ(picked[0].sample.extensions, (std::vector<std::string>{"PNG"}));
    auto live = OriginalsSamples::picked(photo("l", "IMG.HEIC", photos::Subtype::live, 2));
    // The candidate names just the HEIC; the MOV is added because the photo counts as live.
    EXPECT_EQ(live.sample.extensions, (std::vector<std::string>{"HEIC", "MOV"}));
    EXPECT_EQ(live.sample.facts.photosIdentifier, "l");
}

// Polls for at most 500 times 10 ms, about five seconds, and returns quietly if nothing was
// posted, leaving the failure to the expectations that follow. It does not pump, so the caller can
// still look at the state before the answer is delivered.
void waitForPosted(ManualMainQueue& main) {
    for (int i = 0; i < 500 && main.pendingCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(OriginalsSamples, LoadsOnceAndReplacesOnlyTheEnrichedSamples) {
    ManualMainQueue main;
    std::vector<std::vector<std::string>> asked;
    // Answers for "l" alone although it is asked about both photos, which shows that a sample
    // without an answer keeps what it had. The record of requests is read only after the answer
    // has been pumped.
    auto samples = std::make_shared<OriginalsSamples>(main, [&](const std::vector<std::string>& identifiers) {
        asked.push_back(identifiers);
        OriginalsLayout::Sample full;
        full.facts.originalName = "full.HEIC";
        full.facts.camera = "Camera";
        return std::map<std::string, OriginalsLayout::Sample>{{"l", full}};
    });
    EXPECT_FALSE(samples->fromLibrary());
    samples->load({photo("l", "IMG.HEIC", photos::Subtype::live, 2), photo("p", "b.jpg", 0, 1)}, {});
    ASSERT_TRUE(samples->fromLibrary());
    ASSERT_EQ(samples->samples().size(), 2u);
    // The name from the candidate is shown until the lookup's answer is pumped.
    EXPECT_EQ(samples->samples()[0].facts.originalName, "IMG.HEIC");
    waitForPosted(main);
    main.pump();
    EXPECT_EQ(samples->samples()[0].facts.camera, "Camera");
    EXPECT_EQ(samples->samples()[1].facts.originalName, "b.jpg");
    EXPECT_EQ(asked, (std::vector<std::vector<std::string>>{{"l", "p"}}));

    // This photo is newer than both, yet the first load stands: taking it would leave one sample,
    // and the lookup would be asked again.
    samples->load({photo("x", "x.jpg", 0, 9)}, {});
    EXPECT_EQ(samples->samples()[1].facts.originalName, "b.jpg");
    EXPECT_EQ(asked.size(), 1u);
}

TEST(OriginalsSamples, NothingFoundKeepsTheDemoSetForGood) {
    ManualMainQueue main;
    auto samples = std::make_shared<OriginalsSamples>(main, [](const auto&) { return std::map<std::string, OriginalsLayout::Sample>{}; });
    // A local file is never picked, so this load finds nothing although a video was given.
    samples->load({}, {video(MediaSource::file("/a.mov"), "a.mov", 1)});
    EXPECT_TRUE(samples->loaded());
    // Having loaded and showing library samples are separate states: here the load is over but the
    // demo set stays.
    EXPECT_FALSE(samples->fromLibrary());
    EXPECT_EQ(samples->samples(), OriginalsSamples::demo());
    samples->load({photo("p", "b.jpg", 0, 1)}, {});
    EXPECT_EQ(samples->samples(), OriginalsSamples::demo());
}

TEST(OriginalsSamples, EnrichWithoutLibraryAccessGivesNothing) {
    // Authorization holds for the whole process, so an earlier test may have opened a library and
    // this case could not be observed.
    if (PhotoLibraryService::isAuthorized()) GTEST_SKIP() << "a shared library is open in this process";
    EXPECT_TRUE(OriginalsSamples::enrich({"DC583B27-0000/L0/001"}).empty());
}

// A layout window loads its samples on the window's thread: the library's facts are read on a
// thread that thread did not start.
TEST(OriginalsSamples, FactsAreReadOnAThreadTheWindowsThreadDidNotStart) {
    EXPECT_TRUE(test::startedElsewhere("Shrinkwell.smpl", [] {
        // The samples are declared after the queue they were given, so they are destroyed before
        // it.
        struct Own {
            ManualMainQueue main;
            std::shared_ptr<OriginalsSamples> samples;
        };
        auto own = std::make_shared<Own>();
        own->samples = std::make_shared<OriginalsSamples>(own->main, [](const std::vector<std::string>&) {
            OriginalsLayout::Sample full;
            full.facts.camera = "Camera";
            return std::map<std::string, OriginalsLayout::Sample>{{"p", full}};
        });
        own->samples->load({photo("p", "b.jpg", 0, 1)}, {});
        EXPECT_TRUE(test::pumpUntil(own->main, [&] { return own->samples->samples().front().facts.camera == "Camera"; }));
        // Handing the holder back keeps the queue and the samples alive beyond this function.
        return own;
    }));
}

} // namespace
} // namespace shrinkwell
