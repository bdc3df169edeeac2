/*
 * Pins the numbers that derive computes from a list of photo candidates: the count and bytes
 * behind each filter, the year list and the estimated savings. Helpers build the candidates, and
 * the tests then change the filters on a DerivedInput and derive again. The filters act in layers:
 * the album narrows the groups, years and savings but not libraryCount, the show filter narrows
 * years and savings, and the chosen year narrows the savings alone. derive takes its calendar as a
 * function, and passing a UTC one keeps the years independent of the machine's time zone.
 */
#include "model/photos/PhotoGrouping.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace shrinkwell;
using namespace shrinkwell::PhotoGrouping;

namespace {
// tm_year counts from 1900, hence the offset. Reading the UTC calendar matches fromUtc, which
// dates the photos.
int utcYear(TimePoint t) { return utcTime(t).tm_year + 1900; }

// The June date keeps the photo away from the edge of a year. A year of 0 leaves creationDate
// unset.
PhotoCandidate datedPhoto(std::string id, const char* uti, std::int64_t size, int year = 2024) {
    PhotoCandidate c;
    c.id = std::move(id);
    c.uniformTypeIdentifier = uti;
    c.pixelWidth = 2000;
    c.pixelHeight = 1500;
    c.sizeBytes = size;
    if (year) c.creationDate = fromUtc(year, 6, 1);
    return c;
}

PhotoStub stubOf(const char* id, const char* uti) {
    PhotoStub s;
    s.id = id;
    s.uniformTypeIdentifier = uti;
    return s;
}

// Starts from the widest settings, so a test narrows just the field it is about, and original
// resolution keeps downscaling out of the savings.
DerivedInput inputOf(std::vector<PhotoCandidate> photos) {
    DerivedInput in;
    in.photos = std::move(photos);
    in.show = PhotoShowFilter::all;
    in.resolution = PhotoResolution::original;
    return in;
}

// With no total given the field stays nullopt, which is what derive yields when no yearTotals are
// passed in.
PhotoYearStat yearStat(int year, std::int64_t count, std::int64_t bytes, std::optional<std::int64_t> total = {}) {
    return {year, {count, bytes}, total};
}
} // namespace

TEST(PhotoGrouping, CountsOnlyPhotosTheListWouldShowAndSamplesOnlyCompressibleOnes) {
    using F = PhotoShowFilter;
    PhotoCandidate pendingRaw = PhotoCandidate::pending(stubOf("pr", "com.adobe.raw-image"));
    PhotoCandidate live = datedPhoto("live", "public.heic", 3'000'000);
    live.mediaSubtypes = PhotoSubtype::live; // no paired video size known: nothing of it shrinks
    DerivedInput in = inputOf({
        PhotoCandidate::pending(stubOf("pj", "public.jpeg")), // a pending JPEG is passed over
        pendingRaw,                                              // counts, undated, no sample
        datedPhoto("h-small", "public.heic", 3'999'999),
        datedPhoto("h", "public.heic", 4'000'000),
        datedPhoto("j-small", "public.jpeg", 199'999),
        datedPhoto("j", "public.jpeg", 200'000),
        datedPhoto("png", "public.png", 1'000'000), // PNG is off: kept as is, no sample
        live,
    });

    PhotoDerived d = derive(in, utcYear);
    // Eight photos go in and three drop out: the pending JPEG, the HEIC one byte under 4,000,000
    // and the JPEG one byte under 200,000.
    EXPECT_EQ(d.libraryCount, 5);
    // compressible is 4,000,000 + 200,000 + 3,000,000 = 7,200,000, and keptAsIs is the PNG's
    // 1,000,000 plus 0 for the pending RAW; together they make the 8,200,000 of all. The Live
    // Photo has a HEIC identifier but is counted under live, not heic.
    const std::map<F, PhotoGroupStat> groups{
        {F::compressible, {3, 7'200'000}}, {F::jpeg, {1, 200'000}}, {F::png, {1, 1'000'000}},
        {F::heic, {1, 4'000'000}},         {F::raw, {1, 0}},        {F::live, {1, 3'000'000}},
        {F::keptAsIs, {2, 1'000'000}},     {F::all, {5, 8'200'000}},
    };
    EXPECT_EQ(d.groups, groups);
    EXPECT_EQ(d.years, (std::vector{yearStat(2024, 4, 8'200'000), yearStat(0, 1, 0)}));
    // heic 0.79 x 4,000,000 + jpegSmall 0.6 x 200,000 + a Live Photo kept whole.
    EXPECT_EQ(d.savings, (PhotoEstimator::Summary{3, 7'200'000, 6'280'000, 6'280'000, 6'280'000, 0}));
}

TEST(PhotoGrouping, FiltersNarrowInLayers) {
    using F = PhotoShowFilter;
    PhotoCandidate old = datedPhoto("old", "public.jpeg", 1'000'000, 2019);
    PhotoCandidate recent = datedPhoto("new", "public.jpeg", 1'000'000, 2024);
    PhotoCandidate done = datedPhoto("done", "public.jpeg", 1'000'000, 2024);
    PhotoCandidate png = datedPhoto("png", "public.png", 500'000, 2024);
    DerivedInput in = inputOf({old, recent, done, png});
    in.show = F::jpeg;
    in.processed = {"done"};
    // The totals may name a year with no candidate, as 2010, or give less than the list shows, as
    // 2019 with 0.
    in.yearTotals = std::map<int, int>{{2024, 10}, {2019, 0}, {2010, 2}};

    PhotoDerived all = derive(in, utcYear);
    // The groups ignore the show filter, so the PNG is in: 3 x 1,000,000 + 500,000.
    EXPECT_EQ(all.groups.at(F::all), (PhotoGroupStat{4, 3'500'000}));
    // The year list follows the show filter (no PNG) and the totals (2010); 2019's total is raised
    // to its shown count.
    EXPECT_EQ(all.years, (std::vector{yearStat(2024, 2, 2'000'000, 10), yearStat(2019, 1, 1'000'000, 1),
                                      yearStat(2010, 0, 0, 2)}));
    EXPECT_EQ(all.savings.count, 2) << "the processed photo gives no sample";

    in.year = 2024;
    PhotoDerived narrowed = derive(in, utcYear);
    // The chosen year touches neither groups nor years. It leaves "new" as the one sample, since
    // "old" is from 2019 and "done" is processed.
    EXPECT_EQ(narrowed.groups, all.groups);
    EXPECT_EQ(narrowed.years, all.years);
    EXPECT_EQ(narrowed.savings.count, 1);
    EXPECT_EQ(narrowed.savings.sourceBytes, 1'000'000);

    in.year.reset();
    // An empty set selects nothing, unlike a missing album, which selects the whole library. With
    // no photo shown, 2019 and its total of 0 leave the list, while 2024 and 2010 stay because of
    // their totals.
    in.album = std::set<std::string>{};
    PhotoDerived emptyAlbum = derive(in, utcYear);
    EXPECT_EQ(emptyAlbum.libraryCount, 4);
    EXPECT_TRUE(emptyAlbum.groups.empty());
    EXPECT_EQ(emptyAlbum.years, (std::vector{yearStat(2024, 0, 0, 10), yearStat(2010, 0, 0, 2)}));
    EXPECT_EQ(emptyAlbum.savings, PhotoEstimator::Summary{});

    in.album = std::set<std::string>{"old"};
    EXPECT_EQ(derive(in, utcYear).groups.at(F::all), (PhotoGroupStat{1, 1'000'000}));
}

// "Can Be Compressed" counts what its list shows: a photo done, made earlier or kept as is by its
// job is in no count of it, neither the filter's nor a year's, and gives no sample; one waiting in
// the queue, or whose job failed, is still to be compressed.
TEST(PhotoGrouping, CanBeCompressedCountsOnlyPhotosWithASavingLeft) {
    using F = PhotoShowFilter;
    const auto photo = [](const char* id) { return datedPhoto(id, "public.jpeg", 1'000'000, 2024); };
    DerivedInput in = inputOf({photo("done"), photo("kept"), photo("earlier"), photo("queued"), photo("failed"), photo("fresh")});
    in.show = F::compressible;
    in.processed = {"earlier"};
    // Files the job under its source's itemKey, the key of in.jobs, so that derive can match it to
    // the photo.
    const auto jobOf = [&in](const char* id, JobStatus status) {
        EncodeJob job;
        job.source = MediaSource::photos(id);
        job.run.status = status;
        in.jobs.insert_or_assign(job.source.itemKey(), job);
    };
    jobOf("done", JobStatus::completed);
    jobOf("kept", JobStatus::skipped);
    jobOf("queued", JobStatus::pending);
    jobOf("failed", JobStatus::failed);

    const PhotoDerived derived = derive(in, utcYear);
    // Of six photos, "earlier" goes because of the processed set, "done" and "kept" because of
    // their job's status. That leaves queued, failed and fresh at 1,000,000 each.
    EXPECT_EQ(derived.groups.at(F::compressible), (PhotoGroupStat{3, 3'000'000}));
    EXPECT_EQ(derived.groups.at(F::jpeg), (PhotoGroupStat{6, 6'000'000})) << "other filters list them all";
    EXPECT_EQ(derived.years, (std::vector{yearStat(2024, 3, 3'000'000)}));
    EXPECT_EQ(derived.savings.count, 3);
    EXPECT_EQ(derived.libraryCount, 6);
}

TEST(PhotoGrouping, SamplesShrinkWithTheDownscaleTarget) {
    // 6000 x 4000 at the smaller quality is brought to about 12 MP: about half its pixels.
    PhotoCandidate big = datedPhoto("big", "public.jpeg", 10'000'000);
    big.pixelWidth = 6000;
    big.pixelHeight = 4000;
    PhotoCandidate zeroWidth = big;
    zeroWidth.id = "zero";
    zeroWidth.pixelWidth = 0;
    DerivedInput in = inputOf({big});
    in.quality = PhotoQuality::smaller;
    in.resolution = PhotoResolution::automatic;

    auto target = PhotoDownscale::target(big, in.quality, in.resolution);
    // The target is optional and is dereferenced below, so the test must stop here without one.
    ASSERT_TRUE(target);
    const double fraction = double(target->width) * double(target->height) / 24e6;
    EXPECT_NEAR(fraction, 0.5, 0.001);
    // The estimate is 0.45 of the source at this quality, times the share of pixels kept: about
    // 0.5 x 0.45 x 10,000,000 = 2,250,000. The share is taken from the real target because it is
    // only near one half.
    EXPECT_EQ(derive(in, utcYear).savings.estimatedBytes, std::llround(fraction * 0.45 * 10'000'000));

    // A width of 0 gives no pixel count to divide by, so the quality rate stands alone: 0.45 x
    // 10,000,000.
    in.photos = {zeroWidth};
    EXPECT_EQ(derive(in, utcYear).savings.estimatedBytes, 4'500'000) << "no pixels: fraction 1";
    in.photos = {big};
    in.resolution = PhotoResolution::original;
    EXPECT_EQ(derive(in, utcYear).savings.estimatedBytes, 4'500'000);
}

TEST(PhotoGrouping, YearsAndTotals) {
    EXPECT_TRUE(years({}, std::nullopt).empty());
    // Years run from newest to oldest, which puts the undated photos, filed under 0, at the end.
    EXPECT_EQ(years({{0, {1, 5}}, {2020, {2, 7}}}, std::nullopt),
              (std::vector{yearStat(2020, 2, 7), yearStat(0, 1, 5)}));
    // A year known from the totals alone gets a row with zero counts, but a total of 0, as for
    // 2001, adds none.
    EXPECT_EQ(years({}, std::map<int, int>{{0, 3}, {1999, 1}, {2001, 0}}),
              (std::vector{yearStat(1999, 0, 0, 1), yearStat(0, 0, 0, 3)}));

    EXPECT_EQ(derive(inputOf({}), utcYear), PhotoDerived{});

    // The third stub keeps no date and is counted under 0 whichever calendar is used.
    std::vector<PhotoStub> stubs(3);
    stubs[0].creationDate = fromUtc(2023, 12, 31, 23, 30);
    stubs[1].creationDate = fromUtc(2023, 1, 1);
    EXPECT_EQ(yearTotals(stubs, utcYear), (std::map<int, int>{{0, 1}, {2023, 2}}));
    // A calendar a day ahead moves the late December photo into the next year.
    auto dayAhead = [](TimePoint t) { return utcYear(t + std::chrono::hours(24)); };
    EXPECT_EQ(yearTotals(stubs, dayAhead), (std::map<int, int>{{0, 1}, {2023, 1}, {2024, 1}}));
    // Both functions work in local time, so the result is the same in whatever zone the test runs.
    EXPECT_EQ(localCalendarYear(*fromLocal(2022, 7, 1)), 2022);
}
