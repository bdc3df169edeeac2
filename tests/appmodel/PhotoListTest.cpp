/*
 * Exercises the model's photo list against a small fixed library: which photos it lists for a year
 * or an album, what it puts off while videos are shown, and when it recomputes its statistics. The
 * list tests change a setting or the index, refresh, and compare the ids that come out. The
 * statistics tests count change signals, and work posted to the main queue runs only when a test
 * pumps it. A pass is therefore awaited by registering a callback for its end and pumping until
 * that callback has run.
 */
#include "AppModelTestSupport.h"
#include "PumpMainQueue.h"
#include "runtime/QualityOfService.h"
#include "runtime/TaskPool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <thread>

namespace shrinkwell {
namespace {

using test::ids;
using test::ModelHarness;
using namespace std::chrono_literals;

// The month stays 0, which is January, and tm_year counts from 1900, so 2021 is stored as 121.
// mktime reads the fields in the local zone, and -1 lets it work out daylight saving itself. A
// photo made this way sits on the very edge of its local year, where a filter working in UTC would
// misplace it in zones east of Greenwich.
TimePoint localMidnight(int year) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mday = 1;
    fields.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

PhotoCandidate jpeg(std::string id, std::optional<TimePoint> created, std::int64_t size = 5'000'000) {
    PhotoCandidate photo;
    photo.id = std::move(id);
    photo.filename = photo.id + ".JPG";
    photo.uniformTypeIdentifier = "public.jpeg";
    photo.pixelWidth = 4000;
    photo.pixelHeight = 3000;
    photo.sizeBytes = size;
    photo.creationDate = created;
    return photo;
}

// The settings are written before the model starts, so it comes up showing photos. "tiny" shares
// its date with "2021" but has only 10 bytes, so its absence from a list cannot be due to the
// year.
struct PhotoModel : ModelHarness {
    std::unique_ptr<AppModel> model;
    PhotoModel() {
        settings.setLibraryKind(MediaKind::photo);
        settings.setPhotoShow(PhotoShowFilter::jpeg);
        model = start();
        main.pump();
        model->photoList().setPhotoIndex(PhotoIndex({jpeg("undated", std::nullopt), jpeg("2021", localMidnight(2021)),
                                         jpeg("2022", localMidnight(2022)), jpeg("tiny", localMidnight(2021), 10)}));
    }
};

TEST(PhotoList, YearFilterKeepsTheLocalCalendarYearAndZeroMeansUndated) {
    PhotoModel h;
    struct Case {
        std::optional<std::int64_t> year;
        std::vector<std::string> listed;
    };
    // No year means no filter, while 0 selects the photos without a date. 1999 matches nothing and
    // must give an empty list.
    for (const auto& c : {Case{std::nullopt, {"undated", "2021", "2022"}}, Case{0, {"undated"}}, Case{2021, {"2021"}},
                          Case{2022, {"2022"}}, Case{1999, {}}}) {
        h.settings.setPhotoYear(c.year);
        h.model->photoList().refreshPhotoItems();
        // The list is read without pumping, so the refresh must rebuild it before returning. The
        // label -1 stands for no year, since 0 is a case of its own.
        EXPECT_EQ(ids(h.model->photoList().filteredPhotoItems()), c.listed) << c.year.value_or(-1);
        EXPECT_EQ(h.model->photoList().builtPhotoFilters(), h.model->photoList().currentPhotoFilters());
    }
}

TEST(PhotoList, AnAlbumListsOnlyItsPhotosThatAreListedAtAll) {
    PhotoModel h;
    h.settings.setPhotoShow(PhotoShowFilter::all);
    // The album names two photos, but "tiny" stays out even with the show filter at all: being in
    // an album does not override the other rules.
    h.model->setAlbumContents(PhotoAlbumContents{{"2022", "tiny"}, {}});
    h.model->photoList().refreshPhotoItems();
    EXPECT_EQ(ids(h.model->photoList().filteredPhotoItems()), (std::vector<std::string>{"2022"}));
}

TEST(PhotoList, ChangesWhileVideosAreShownWaitForThePhotoLibrary) {
    PhotoModel h;
    h.model->photoList().refreshPhotoItems();
    const auto before = h.model->photoList().filteredPhotoItems();
    h.settings.setLibraryKind(MediaKind::video);
    h.main.pump();
    h.model->photoList().setPhotoIndex(PhotoIndex({jpeg("new", std::nullopt)}));
    EXPECT_TRUE(h.model->photoList().photoChangedWhileHidden());
    // Even an explicit refresh must leave the old list in place while videos are shown; only the
    // flag records that the index changed.
    h.model->photoList().refreshPhotoItems();
    EXPECT_EQ(ids(h.model->photoList().filteredPhotoItems()), ids(before));

    // Switching PNG on while videos are shown only recomputes the statistics.
    int rebuilds = 0;
    auto connection = h.model->photoList().filteredPhotoItemsChanged.connect([&] { ++rebuilds; });
    h.settings.setIncludePNG(true);
    h.main.pump();
    EXPECT_EQ(rebuilds, 0);
    h.settings.setLibraryKind(MediaKind::photo);
    h.settings.setIncludePNG(false);
    // Both settings change before this single pump, so the return to photos and the PNG change
    // must share one rebuild, which also clears the flag.
    h.main.pump();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(h.model->photoList().photoChangedWhileHidden());
}

TEST(PhotoList, CallsDuringADerivedPassLeadToExactlyOneMorePass) {
    PhotoModel h;
    int passes = 0;
    auto connection = h.model->photoList().photoDerivedChanged.connect([&] { ++passes; });
    h.model->photoList().schedulePhotoDerived();
    // Queued behind the first pass's start, so they come while it runs whatever the worker's speed.
    h.main.post([&] {
        // The ten calls merge into one further pass, so the count is 1 + 1 = 2.
        for (int i = 0; i < 10; ++i) h.model->photoList().schedulePhotoDerived();
    });
    bool done = false;
    // The callback has to wait for the follow-up pass as well, because the count is checked as
    // soon as it has run.
    h.model->photoList().afterPhotoDerived([&] { done = true; });
    ASSERT_TRUE(test::pumpUntil(h.main, [&] { return done; }));
    EXPECT_EQ(passes, 2);
    EXPECT_FALSE(h.model->photoList().photoDerived().groups.empty());
}

// The window's thread never starts a pass's thread itself nor joins the last pass's: the pass runs on
// a thread started elsewhere.
TEST(PhotoList, ADerivedPassRunsOnAThreadTheWindowsThreadDidNotStart) {
    EXPECT_TRUE(test::startedElsewhere("Shrinkwell.stat", [] {
        auto h = std::make_shared<PhotoModel>();
        bool done = false;
        h->model->photoList().schedulePhotoDerived();
        h->model->photoList().afterPhotoDerived([&] { done = true; });
        EXPECT_TRUE(test::pumpUntil(h->main, [&] { return done; }));
        // Returning the shared pointer keeps the model alive beyond the end of this lambda.
        return h;
    }));
}

TEST(PhotoList, PhotoSettingsAndNewRatiosRecomputeTheStatisticsAndUnchangedSettingsDoNothing) {
    struct Case {
        const char* name;
        std::function<void(PhotoModel&)> act;
        int passes;
    };
    for (const auto& c : {
             Case{"another photo quality", [](PhotoModel& h) { h.settings.setPhotoQuality(PhotoQuality::high); }, 1},
             Case{"the same photo quality",
                  [](PhotoModel& h) { h.settings.setPhotoQuality(h.settings.photoQuality()); }, 0},
             Case{"another photo resolution",
                  [](PhotoModel& h) { h.settings.setPhotoResolution(PhotoResolution::original); }, 1},
             Case{"the same photo resolution",
                  [](PhotoModel& h) { h.settings.setPhotoResolution(h.settings.photoResolution()); }, 0},
             Case{"RAW switched", [](PhotoModel& h) { h.settings.setIncludeRAW(!h.settings.includeRAW()); }, 1},
             Case{"new ratios", [](PhotoModel& h) { h.model->photoEstimates().ratiosChanged.emit(); }, 1},
             // A measuring run announces every quality it measured; equal ratios leave the statistics.
             Case{"the same ratios announced again",
                  [](PhotoModel& h) {
                      h.model->photoEstimates().ratiosChanged.emit();
                      // Pumping here lets the first announcement be handled by itself. Without it
                      // the two could merge, and a count of 1 would not show that the second was
                      // ignored.
                      h.main.pump();
                      h.model->photoEstimates().ratiosChanged.emit();
                  },
                  1},
             Case{"one photo measured exactly",
                  [](PhotoModel& h) {
                      const MediaItem item(h.model->photoList().photoIndex().photos.front());
                      h.model->photoEstimates().recordExact(item, h.settings.photoQuality(),
                                                            h.settings.photoResolution(), 5'000'000, 2'000'000);
                  },
                  0},
         }) {
        SCOPED_TRACE(c.name);
        PhotoModel h;
        bool settled = false;
        // Lets work left over from building the model finish before counting begins, so that only
        // passes caused by the case are counted.
        h.model->photoList().afterPhotoDerived([&] { settled = true; });
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return settled; }));
        int passes = 0;
        auto counted = h.model->photoList().photoDerivedChanged.connect([&] { ++passes; });
        c.act(h);
        // Delivers the change first, so that a pass it calls for is already scheduled when the
        // next callback is registered. In the cases expecting 0 passes, that callback must still
        // run.
        h.main.pump();
        bool done = false;
        h.model->photoList().afterPhotoDerived([&] { done = true; });
        ASSERT_TRUE(test::pumpUntil(h.main, [&] { return done; }));
        EXPECT_EQ(passes, c.passes);
    }
}

} // namespace
} // namespace shrinkwell
