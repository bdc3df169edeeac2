/*
 * Checks how a media item becomes a list row, and how lists of rows are searched, sorted and
 * merged. The tests fill a MediaRowContext with jobs, estimates, processed names or photo ratios
 * and ask it for a row, which carries a status, an estimated size and the savings. A row reflects
 * the context at the time of the call, so a test changes the context first and then asks for a new
 * row. The ordering tests hand such rows to MediaOrdering with a MediaSort and compare the file
 * names that come out.
 */
#include "ListTestSupport.h"

#include "lists/MediaOrdering.h"
#include "lists/MediaRowContext.h"
#include "lists/MediaSort.h"

#include "runtime/Unicode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace shrinkwell;
using namespace shrinkwell::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The default context is a temporary that ends with the full expression making the call, so the
// returned rows outlive it. Row i belongs to item i, which the tests below rely on when they index
// into the result.
std::vector<MediaRowPtr> rowsOf(const std::vector<MediaItem>& items, const MediaRowContext& context = plainContext()) {
    std::vector<MediaRowPtr> rows;
    for (const auto& item : items) rows.push_back(context.row(item));
    return rows;
}

} // namespace

// Two cases put competing facts in front of the context, and the expected status tells which one
// wins: a job beats the compressed name, and a running estimate beats the processed set. The
// processed cases pin down the key: a file is found under "file:" plus its path, a Photos item
// under its bare identifier, and neither under the other form.
TEST(MediaRows, StatusTakesTheFirstRuleThatApplies) {
    auto plain = videoItem("clip.mov", 100);
    auto copy = videoItem("clip__Pressbloom.mov", 100);
    auto photo = photoItem("ABC/L0/001", 3'000'000);
    struct Case {
        const char* name;
        MediaItem item;
        // Changes a fresh context before the row is built. Most of these lambdas capture the items
        // above by reference, which works because the table lives in the same scope as the items.
        std::function<void(MediaRowContext&)> set;
        StatusLabelKind status;
    } cases[] = {
        {"nothing known", plain, [](auto&) {}, StatusLabelKind::none()},
        {"a queued job wins over the compressed name", copy,
         [&](auto& c) { c.jobs.insert_or_assign(copy.id(), jobFor(copy, JobStatus::pending)); }, StatusLabelKind::queued()},
        {"running", plain, [&](auto& c) { c.jobs.insert_or_assign(plain.id(), jobFor(plain, JobStatus::running, 0.25)); },
         StatusLabelKind::encoding(0.25)},
        {"completed", plain, [&](auto& c) { c.jobs.insert_or_assign(plain.id(), jobFor(plain, JobStatus::completed)); },
         StatusLabelKind::done()},
        {"failed", plain, [&](auto& c) { c.jobs.insert_or_assign(plain.id(), jobFor(plain, JobStatus::failed)); },
         StatusLabelKind::failed()},
        {"estimating wins over processed", plain,
         [&](auto& c) {
             // Both sets hold the id, so this case fails if the processed check comes before the
             // estimating one.
             c.runningEstimates.insert(plain.id());
             c.processed.insert(plain.id());
         },
         StatusLabelKind::estimating()},
        {"a compressed copy by its name", copy, [](auto&) {}, StatusLabelKind::processedEarlier()},
        {"a file processed under its item key", plain, [&](auto& c) { c.processed.insert("file:/videos/clip.mov"); },
         StatusLabelKind::processedEarlier()},
        {"a file is not found by its bare path", plain, [&](auto& c) { c.processed.insert("/videos/clip.mov"); },
         StatusLabelKind::none()},
        {"a Photos item processed under its bare identifier", photo, [](auto& c) { c.processed.insert("ABC/L0/001"); },
         StatusLabelKind::processedEarlier()},
        {"a Photos item is not found by its item key", photo,
         [](auto& c) { c.processed.insert("photos:ABC/L0/001"); }, StatusLabelKind::none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new context for each case keeps the jobs and processed names of one case out of the
        // next.
        auto context = plainContext();
        c.set(context);
        EXPECT_EQ(context.row(c.item)->status, c.status);
    }
}

TEST(MediaRows, VideoRowsTakeTheMeasuredEstimateFirst) {
    auto context = plainContext();
    auto item = videoItem("clip.mov", 1000);
    auto withEstimate = videoItem("measured.mov", 1000);
    // An estimate is stored under the item's identity and the profile's key, joined by "#". Both
    // parts must match, so a figure measured for one quality is not picked up for another.
    context.estimates[withEstimate.estimateIdentity() + "#" + context.profileKey] = measuredEstimate(1000, 300);
    // A per-item quality choice reads the estimate stored under that profile's key.
    auto chosen = videoItem("chosen.mov", 1000);
    // The choice is keyed by the item's source, not by its id as jobs are. It sends the lookup to
    // the key for the high level, where 800 is stored; nothing is stored for this item under the
    // context's own profile key.
    context.videoQualities[chosen.source] = QualityLevel::high;
    context.estimates[chosen.estimateIdentity() + "#" + context.profile.withVideoQuality(QualityLevel::high).estimateKey()] =
        measuredEstimate(1000, 800);

    auto rough = context.row(item);
    EXPECT_FALSE(rough->estimate);
    // Nothing measured is stored for this item, so the rough half serves: 500 of 1000 bytes, and
    // savings of (1000 - 500) / 1000 = 0.5.
    EXPECT_EQ(rough->rough, 500);
    EXPECT_EQ(rough->estimatedBytes, 500);
    EXPECT_DOUBLE_EQ(rough->savings, 0.5);

    auto measured = context.row(withEstimate);
    EXPECT_TRUE(measured->isMeasured());
    EXPECT_EQ(measured->rough, 500); // both are kept
    EXPECT_EQ(measured->estimatedBytes, 300);
    EXPECT_EQ(context.row(chosen)->estimatedBytes, 800);

    auto empty = videoItem("empty.mov", 0);
    // An empty file has savings of plain 0, where a division by its size would give no usable
    // number.
    EXPECT_EQ(context.row(empty)->savings, 0);
    // With neither a measured nor a rough figure the estimate is 0 bytes, which stands for
    // unknown. The savings must then be 0 too, since (1000 - 0) / 1000 would claim the whole file.
    context.roughBytes.reset();
    EXPECT_EQ(context.row(item)->estimatedBytes, 0);
    EXPECT_EQ(context.row(item)->savings, 0);
}

// Once its job is done a row shows what the copy really takes, not what was estimated before.
TEST(MediaRows, AFinishedCopyShowsItsRealSize) {
    auto context = plainContext();
    auto item = videoItem("clip.mov", 1000);
    context.estimates[item.estimateIdentity() + "#" + context.profileKey] = measuredEstimate(1000, 40);
    EXPECT_EQ(context.row(item)->estimatedBytes, 40);
    auto job = jobFor(item, JobStatus::completed);
    // With 620 of 1000 bytes left the savings are 0.38, where the stored estimate of 40 would have
    // promised 0.96.
    job.result.outputSize = 620;
    // The map takes a copy of the job, so each later change to the local job has to be stored
    // again before the next row is built.
    context.jobs.insert_or_assign(item.id(), job);
    const auto row = context.row(item);
    EXPECT_EQ(row->estimatedBytes, 620);
    EXPECT_DOUBLE_EQ(row->savings, 0.38);
    ASSERT_TRUE(row->estimate);
    EXPECT_TRUE(row->estimate->isFullEncode);
    job.run.status = JobStatus::failed; // no copy: the estimate stands
    context.jobs.insert_or_assign(item.id(), job);
    // The job still carries its output size of 620. Getting 40 back shows that the status, not the
    // presence of a size, decides which figure is used.
    EXPECT_EQ(context.row(item)->estimatedBytes, 40);
    // A job that kept it as it is found no smaller copy: neither estimate offers one.
    job.run.status = JobStatus::skipped;
    context.jobs.insert_or_assign(item.id(), job);
    // The measured 40 is still in the context but is held back, and so is the rough half. Zero
    // bytes again means no figure, so the savings are 0 and not 1.
    EXPECT_FALSE(context.row(item)->estimate);
    EXPECT_EQ(context.row(item)->estimatedBytes, 0);
    EXPECT_EQ(context.row(item)->savings, 0);
}

TEST(MediaRows, VideoEstimateAtALevelUsesTheProfileOnlyForItsOwnLevel) {
    auto context = plainContext(); // the default profile stands for the standard level
    auto item = videoItem("clip.mov", 1000);
    context.estimates[item.estimateIdentity() + "#" + context.profileKey] = measuredEstimate(1000, 500);
    auto lowKey = context.profile.withVideoQuality(QualityLevel::low).estimateKey();
    context.estimates[item.estimateIdentity() + "#" + lowKey] = measuredEstimate(1000, 300);

    // The automatic choice reads the figure under profileKey and gives 500, while low has a key of
    // its own and gives 300. Nothing is stored for high, so it must come back without a measured
    // value and not borrow the 500.
    EXPECT_EQ(context.videoEstimate(item, QualityLevel::automatic).measured->estimatedBytes, 500);
    EXPECT_EQ(context.videoEstimate(item, QualityLevel::low).measured->estimatedBytes, 300);
    EXPECT_FALSE(context.videoEstimate(item, QualityLevel::high).measured);
}

// The JPEG climbs through the sources of an estimate on one context: built-in ratio, group
// samples, group mean, exact figure. The order of the steps matters, because each new source has
// to override those already there.
TEST(MediaRows, PhotoEstimates) {
    auto context = plainContext();
    auto jpeg = photoItem("J", 3'000'000);
    auto row = context.row(jpeg);
    EXPECT_EQ(row->rough, 1'500'000); // the medium JPEG ratio 0.5
    EXPECT_FALSE(row->estimate);

    // A Live Photo without its video's bytes has nothing to compress.
    auto live = photoItem("L", 2'000'000, std::nullopt);
    live.photo->mediaSubtypes = 8;
    // The estimate equals the full size, so the row promises no saving. The PNG that is left out
    // below differs: it gets 0 bytes and no rough figure at all.
    EXPECT_EQ(context.row(live)->estimatedBytes, 2'000'000);
    // Its still is kept; only the video part scales (0.5 for the Live group).
    EXPECT_EQ(context.row(photoItem("L2", 2'000'000, 1'000'000))->estimatedBytes, 1'500'000);

    // Not eligible: a PNG while PNGs are left out.
    auto png = photoItem("P", 3'000'000);
    png.photo->uniformTypeIdentifier = "public.png";
    EXPECT_EQ(context.row(png)->estimatedBytes, 0);
    EXPECT_FALSE(context.row(png)->rough);

    // Measured group ratios with more than two samples give a quick, measured estimate.
    context.photoRatios[PhotoEstimateGroup::jpegMedium] = *PhotoEstimator::ratio({0.4, 0.4, 0.4});
    // Three samples of 0.4 take the place of the built-in 0.5: 3,000,000 * 0.4 = 1,200,000. The
    // row now has an estimate where it had only a rough figure before.
    auto measured = context.row(jpeg);
    ASSERT_TRUE(measured->estimate);
    EXPECT_EQ(measured->estimate->estimatedBytes, 1'200'000);
    EXPECT_EQ(measured->estimate->notes, std::vector<std::string>{"photo-group"});
    EXPECT_EQ(measured->estimate->sampleCount, 3);
    // A ready mean for this quality and group goes before the samples, which are still in the
    // context: 3,000,000 * 0.3 = 900,000.
    context.photoMeans[PhotoQuality::balanced][PhotoEstimateGroup::jpegMedium] = 0.3;
    EXPECT_EQ(context.row(jpeg)->estimatedBytes, 900'000);

    // An exact estimate wins.
    context.photoExact[MediaRowContext::photoExactKey(jpeg, PhotoQuality::balanced, context.photoResolution)] =
        measuredEstimate(3'000'000, 1'000'000);
    // The exact figure is larger than the 900,000 from the group mean, so this checks precedence
    // and not a choice of the smallest value.
    EXPECT_EQ(context.row(jpeg)->estimatedBytes, 1'000'000);
}

TEST(MediaRows, ExactPhotoKeyNamesTheDownscaleTarget) {
    auto big = photoItem("B", 9'000'000);
    big.photo->pixelWidth = 8000;
    big.photo->pixelHeight = 6000; // 48 MP
    // The key always starts with the identity and the quality. A target size is added only where
    // the photo would be scaled down, so that a measurement made at one size is not taken for
    // another. At high quality this 48 MP photo gets no such suffix.
    EXPECT_EQ(MediaRowContext::photoExactKey(big, PhotoQuality::high, PhotoResolution::automatic),
              big.estimateIdentity() + "|high");
    // MatchesRegex must match the whole string, hence the leading .* for the identity. Only the
    // form of the target, width x height, is checked and not its numbers.
    EXPECT_THAT(MediaRowContext::photoExactKey(big, PhotoQuality::smaller, PhotoResolution::automatic),
                ::testing::MatchesRegex(".*\\|smaller\\|[0-9]+x[0-9]+"));
    EXPECT_EQ(MediaRowContext::photoExactKey(big, PhotoQuality::smaller, PhotoResolution::original),
              big.estimateIdentity() + "|smaller");
}

// A stored value needs exactly two non-empty parts between its dots, and the first must name a
// known key. Extra dots are ignored, so "..name..asc." still reads as name and asc. Any second
// part other than "asc" means descending, as "size.up" shows, while one part, three parts or an
// unknown key give no sort.
TEST(MediaSort, StoredValues) {
    struct Case {
        const char* text;
        std::optional<MediaSort> sort;
    } cases[] = {
        {"size.asc", MediaSort{MediaSortKey::size, true}},
        {"size.desc", MediaSort{MediaSortKey::size, false}},
        {"size.up", MediaSort{MediaSortKey::size, false}},
        {"frameRate.asc", MediaSort{MediaSortKey::frameRate, true}},
        {"..name..asc.", MediaSort{MediaSortKey::name, true}},
        {"size", std::nullopt},
        {"size.asc.more", std::nullopt},
        {"bytes.asc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MediaSort::fromStorageValue(c.text), c.sort);
    }
    EXPECT_EQ((MediaSort{MediaSortKey::duration, false}).storageValue(), "duration.desc");
}

// Lists on several threads share rows: the name key is made once and every caller sees it whole.
TEST(MediaRows, NameKeyMadeOnceForThreadsSortingTheSameRows) {
    std::vector<MediaItem> items;
    for (int i = 0; i < 200; ++i) items.push_back(videoItem("Clip " + std::to_string(i) + ".mov", 100, 5, 20));
    const auto rows = rowsOf(items);
    // One list for each thread, all made before the threads start. No two threads write to the
    // same vector, and the outer one does not grow, so the captured references stay valid.
    std::vector<std::vector<std::string>> seen(4);
    {
        // The jthreads join when this block ends, so the four lists are complete before they are
        // read below.
        std::vector<std::jthread> threads;
        for (auto& keys : seen)
            threads.emplace_back([&rows, &keys] {
                for (const auto& row : rows) keys.push_back(row->nameKey());
            });
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string expected = localizedStandardSortKey(rows[i]->name());
        for (const auto& keys : seen) ASSERT_EQ(keys[i], expected) << rows[i]->name();
        // Equal addresses show that nameKey returns a reference to one stored string and does not
        // build a new one for each call.
        EXPECT_EQ(&rows[i]->nameKey(), &rows[i]->nameKey());
    }
}

TEST(MediaOrdering, SearchTrimsAndIgnoresCase) {
    std::vector<MediaItem> items{videoItem("Clip.MOV", 1), videoItem("ÉTÉ 2024.mp4", 1), videoItem("notes.mkv", 1)};
    auto namesOf = [](const std::vector<MediaItem>& list) {
        std::vector<std::string> result;
        for (const auto& item : list) result.push_back(item.filename);
        return result;
    };
    // A query of blanks is empty after trimming and leaves the list unfiltered.
    EXPECT_EQ(namesOf(MediaOrdering::filter(items, "   ")).size(), 3u);
    EXPECT_THAT(namesOf(MediaOrdering::filter(items, " mov ")), ElementsAre("Clip.MOV"));
    // Case is ignored beyond ASCII too: the lower-case é has to match É.
    EXPECT_THAT(namesOf(MediaOrdering::filter(items, "été")), ElementsAre("ÉTÉ 2024.mp4"));
    EXPECT_THAT(namesOf(MediaOrdering::filter(items, "M")), ElementsAre("Clip.MOV", "ÉTÉ 2024.mp4", "notes.mkv"));
}

TEST(MediaOrdering, SortsByEveryKeyWithTiesByIdBothWays) {
    auto a = videoItem("IMG_10.mov", 300, 5, 20);
    auto b = videoItem("IMG_2.mov", 100, 5, 30);
    auto c = videoItem("img_3.mov", 200, 1, 10);
    auto rows = rowsOf({a, b, c});
    // Digits in names compare as numbers and case is ignored, giving 2, 3, 10. Comparing plain
    // characters would put IMG_10 before IMG_2 and img_3 after both.
    EXPECT_THAT(names(MediaOrdering::sorted(rows, {MediaSortKey::name, true})),
                ElementsAre("IMG_2.mov", "img_3.mov", "IMG_10.mov"));
    EXPECT_THAT(names(MediaOrdering::sorted(rows, {MediaSortKey::name, false})),
                ElementsAre("IMG_10.mov", "img_3.mov", "IMG_2.mov"));
    // a and b share a date: id ascending in both directions.
    EXPECT_THAT(names(MediaOrdering::sorted(rows, {MediaSortKey::date, true})),
                ElementsAre("img_3.mov", "IMG_10.mov", "IMG_2.mov"));
    // Only the date comparison turns round. Reversing the finished ascending list would also swap
    // the tied pair and put IMG_2 before IMG_10.
    EXPECT_THAT(names(MediaOrdering::sorted(rows, {MediaSortKey::date, false})),
                ElementsAre("IMG_10.mov", "IMG_2.mov", "img_3.mov"));
    EXPECT_THAT(names(MediaOrdering::sorted(rows, {MediaSortKey::size, true})),
                ElementsAre("IMG_2.mov", "img_3.mov", "IMG_10.mov"));
    // The durations are 30, 20 and 10, the last argument given to videoItem above.
    EXPECT_THAT(names(MediaOrdering::sorted(rows, {MediaSortKey::duration, false})),
                ElementsAre("IMG_2.mov", "IMG_10.mov", "img_3.mov"));
    // Every rough estimate is half the size: equal savings, so ids decide.
    EXPECT_THAT(names(MediaOrdering::sorted(rows, {MediaSortKey::savings, false})),
                ElementsAre("IMG_10.mov", "IMG_2.mov", "img_3.mov"));
}

// The codec column sorts by the names it shows ("VP8" before "VP10"), not by the stored tags.
TEST(MediaOrdering, CodecsSortAsTheColumnShowsThem) {
    std::vector<MediaItem> items;
    for (const auto& [name, codec] : std::vector<std::pair<std::string, std::string>>{
             {"a.webm", "vp10"}, {"b.webm", "vp8"}, {"c.mov", "hevc"}, {"d.mov", ""}}) {
        auto item = videoItem(name, 100);
        item.probe = ProbeResult{};
        item.probe->videoCodec = codec;
        items.push_back(item);
    }
    const auto rows = rowsOf(items);
    for (const bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        // An unknown codec is shown as a dash and comes first when ascending. No two rows share a
        // codec, so the descending order is the exact reverse and no tie by id comes into play.
        std::vector<std::string> expected{"d.mov", "c.mov", "b.webm", "a.webm"}; // —, HEVC, VP8, VP10
        if (!ascending) std::reverse(expected.begin(), expected.end());
        const MediaSort sort{MediaSortKey::codec, ascending};
        EXPECT_THAT(names(MediaOrdering::sorted(rows, sort)), ElementsAreArray(expected));
        // Rows placed one by one into a sorted list agree with the sort.
        std::vector<MediaRowPtr> placed{rows[0]};
        // The earlier list holds only a.webm, so the other three rows are placed one at a time.
        const auto merged = MediaOrdering::merged(placed, rows, sort);
        EXPECT_THAT(names(merged.rows), ElementsAreArray(expected));
    }
}

TEST(MediaOrdering, StatusAscendingPutsRowsWithoutStatusFirstAndFailedLast) {
    auto context = plainContext();
    auto failed = videoItem("a.mov", 1), queued = videoItem("b.mov", 1), plain = videoItem("c.mov", 1),
         done = videoItem("d.mov", 1);
    context.jobs.insert_or_assign(failed.id(), jobFor(failed, JobStatus::failed));
    context.jobs.insert_or_assign(queued.id(), jobFor(queued, JobStatus::pending));
    context.jobs.insert_or_assign(done.id(), jobFor(done, JobStatus::completed));
    auto sorted = MediaOrdering::sorted(rowsOf({failed, queued, plain, done}, context), {MediaSortKey::status, true});
    // The names run against the status order on purpose: an order by id would give a, b, d or c in
    // other places and fail.
    EXPECT_THAT(names(sorted), ElementsAre("c.mov", "b.mov", "d.mov", "a.mov"));
}

TEST(MediaOrdering, MergeKeepsThePreviousOrderAndPlacesNewRows) {
    std::vector<MediaItem> items;
    // The sizes follow the names, so the kept order reads 500, 100, 400, 200, 300.
    for (int i : {5, 1, 4, 2, 3}) items.push_back(videoItem("k" + std::to_string(i) + ".mov", i * 100));
    auto sizeAscending = MediaSort{MediaSortKey::size, true};
    // A previous order that is not sorted by size any more (values changed since), which the merge keeps.
    auto previous = rowsOf(items);
    previous.push_back(previous[1]); // a repeated id keeps its first place
    // This row is not in the current list, so the merge has to drop it.
    previous.push_back(rowsOf({videoItem("gone.mov", 1)})[0]);

    auto current = rowsOf(items);
    for (int size : {50, 350, 900}) current.push_back(rowsOf({videoItem("n" + std::to_string(size) + ".mov", size)})[0]);
    auto merged = MediaOrdering::merged(previous, current, sizeAscending);
    EXPECT_FALSE(merged.isRebuilt);
    // Binary search over the kept rows as they stand: 50 goes first; for 350 the probes meet 400,
    // 500 and then 50, so it lands right after 50; 900 goes last.
    EXPECT_THAT(names(merged.rows), ElementsAre("n50.mov", "n350.mov", "k5.mov", "k1.mov", "k4.mov", "k2.mov",
                                                "k3.mov", "n900.mov"));

    auto nothingNew = MediaOrdering::merged(previous, rowsOf(items), sizeAscending);
    EXPECT_FALSE(nothingNew.isRebuilt);
    EXPECT_THAT(names(nothingNew.rows), ElementsAre("k5.mov", "k1.mov", "k4.mov", "k2.mov", "k3.mov"));

    // Without an earlier order there is nothing to keep, so the merge sorts from scratch and says
    // so.
    EXPECT_TRUE(MediaOrdering::merged({}, rowsOf(items), sizeAscending).isRebuilt);
    auto many = rowsOf(items);
    // Three new rows were placed singly above; 65 of them tip the merge into a full sort. The
    // result has the 5 kept items and the 65 new ones, 70 in all, and m0.mov leads with its size
    // of 0.
    for (int i = 0; i < 65; ++i) many.push_back(rowsOf({videoItem("m" + std::to_string(i) + ".mov", i)})[0]);
    auto rebuilt = MediaOrdering::merged(previous, many, sizeAscending);
    EXPECT_TRUE(rebuilt.isRebuilt);
    EXPECT_EQ(rebuilt.rows.size(), 70u);
    EXPECT_EQ(rebuilt.rows.front()->name(), "m0.mov");
}
