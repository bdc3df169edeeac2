/*
 * Checks the overview of what is worth compressing: videos and photos are sorted into lines with
 * counts, sizes before and after, and notes on what is queued or switched off.
 * OverviewData::compute builds the lines from the items and a MediaRowContext holding jobs,
 * processed keys, estimates and settings; OverviewActions::items must then offer just what a line
 * can still add, so several tests compare the two. Further tests settle computed figures as jobs
 * end, and learn from finished jobs how long a line will take. Everything runs on values made by
 * the helpers, without a library or threads.
 */
#include "appmodel/overview/OverviewActions.h"
#include "appmodel/overview/OverviewData.h"
#include "appmodel/overview/OverviewPaces.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace OverviewActions {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// KeptGroup. Without it a failed comparison would print raw bytes.
void PrintTo(const KeptGroup& group, std::ostream* out) { *out << group.count << " \u00d7 " << group.reason; }
} // namespace OverviewActions
namespace {

// The defaults make a video of 100 bytes and 10 seconds that is named after its id. Tests give a
// size, duration or filename only where the result depends on it.
MediaItem sizedVideo(std::string id, std::int64_t width, std::int64_t height, std::int64_t bytes = 100,
                double seconds = 10, std::string filename = "") {
    VideoCandidate candidate;
    candidate.id = std::move(id);
    // Reads candidate.id rather than id, which was moved from on the line above.
    candidate.filename = filename.empty() ? candidate.id + ".MOV" : std::move(filename);
    candidate.pixelWidth = width;
    candidate.pixelHeight = height;
    candidate.sizeBytes = bytes;
    candidate.duration = Seconds{seconds};
    return MediaItem(candidate);
}

// The ids of the items "Add All to Queue…" offers for a line: those the line counts.
std::vector<std::string> offered(const OverviewData::Line& line, const std::vector<MediaItem>& videos,
                                 const std::optional<std::vector<PhotoCandidate>>& photos, const MediaRowContext& context,
                                 std::vector<OverviewActions::KeptGroup>* kept = nullptr) {
    std::vector<std::string> ids;
    // The threshold of 2560 has to match the one given to compute; otherwise the line and the
    // offer would sort the same videos differently. When kept is given, it receives the items left
    // out, grouped by reason.
    for (const auto& item : OverviewActions::items(line, videos, photos, context, 2560, kept)) ids.push_back(item.id());
    return ids;
}

// By default a local photo of 4000 by 3000 pixels and 4 MB. A size of zero makes one that is
// counted nowhere.
PhotoCandidate libraryPhoto(std::string id, std::string uti, std::string filename, std::int64_t bytes = 4'000'000) {
    PhotoCandidate candidate;
    candidate.id = std::move(id);
    candidate.uniformTypeIdentifier = std::move(uti);
    candidate.filename = std::move(filename);
    candidate.pixelWidth = 4000;
    candidate.pixelHeight = 3000;
    candidate.sizeBytes = bytes;
    candidate.isLocal = true;
    return candidate;
}

EncodeJob jobOf(const MediaSource& source, JobStatus status = JobStatus::completed) {
    EncodeJob job;
    job.source = source;
    job.run.status = status;
    return job;
}

// The pointer leads into the vector passed in and is valid only as long as that vector is
// unchanged. It is null when no line has the id, which happens whenever a line would be empty.
const OverviewData::Line* lineOf(const std::vector<OverviewData::Line>& lines, const std::string& id) {
    for (const auto& l : lines)
        if (l.id == id) return &l;
    return nullptr;
}

TEST(OverviewData, VideosGoToTheLineOfTheirSizeAndTheThresholdOnlyGuardsTheUpperLine) {
    struct Case {
        std::int64_t width, height, threshold;
        const char* expected; // nullptr: counted nowhere
    };
    // Either orientation of 1920 by 1080 fits the lower line, whatever the threshold. One more row
    // of pixels, 1081, is too large for it but below 2560, so that video is counted nowhere. The
    // threshold itself belongs to the upper line: 2560 by 1440 is in at 2560 and out at 3840. A
    // side of zero or less excludes the video.
    const Case cases[] = {
        {1920, 1080, 2560, "v.full"}, {1080, 1920, 2560, "v.full"},  {1280, 720, 3840, "v.full"},
        {1920, 1081, 2560, nullptr},  {2560, 1440, 2560, "v.above"}, {2560, 1440, 3840, nullptr},
        {3840, 2160, 2560, "v.above"}, {0, 1080, 2560, nullptr},     {1920, -1, 2560, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.threshold));
        // One video at a time, so at most one line can come back.
        const auto data = OverviewData::compute({sizedVideo("a", c.width, c.height)}, std::nullopt, {}, c.threshold);
        if (!c.expected) {
            EXPECT_TRUE(data.videos.empty());
            continue;
        }
        ASSERT_EQ(data.videos.size(), 1u);
        EXPECT_EQ(data.videos[0].id, c.expected);
    }
}

TEST(OverviewData, VideoLinesSumSizesDurationsAndCapEstimatesAtTheSize) {
    MediaRowContext context;
    const MediaItem measured = sizedVideo("measured", 3840, 2160, 1000, 30);
    const MediaItem bigger = sizedVideo("bigger", 3840, 2160, 500, 20);
    const MediaItem unknown = sizedVideo("unknown", 1920, 1080, 300, 5);
    // Set before the estimates are stored, since the key is part of each entry's name and an
    // estimate made for another profile must not be found.
    context.profileKey = context.profile.estimateKey();
    auto estimate = [](std::int64_t bytes) {
        CompressionEstimate e;
        e.estimatedBytes = bytes;
        return e;
    };
    context.estimates[measured.estimateIdentity() + "#" + context.profileKey] = estimate(400);
    // The estimate of 900 exceeds the video's 500 bytes, so the line must count 500.
    context.estimates[bigger.estimateIdentity() + "#" + context.profileKey] = estimate(900);

    const auto data = OverviewData::compute({measured, bigger, unknown}, std::nullopt, context, 2560);
    // The line for the larger videos comes first.
    ASSERT_EQ(data.videos.size(), 2u);
    const OverviewData::Line above = data.videos[0];
    EXPECT_EQ(above.id, "v.above");
    EXPECT_EQ(above.title, "4K and higher");
    EXPECT_EQ(above.count, 2);
    // The sum of 1000 and 500; the unknown video belongs to the other line.
    EXPECT_EQ(above.before, 1500);
    EXPECT_EQ(above.after, 400 + 500) << "an estimate above the size counts as the size";
    // Both videos have an estimate, and one that was cut to the size still counts as known.
    EXPECT_FALSE(above.isRough);
    EXPECT_DOUBLE_EQ(above.duration.count(), 50);
    const OverviewData::Line full = data.videos[1];
    EXPECT_EQ(full.after, 300) << "no estimate: the whole size";
    EXPECT_TRUE(full.isRough);
    EXPECT_EQ(full.target, OverviewData::Target::videosAt(ResolutionFilter::fullHD));
}

TEST(OverviewData, FinishedVideosAndCopiesAreNotCountedButFailedOnesAre) {
    MediaRowContext context;
    const MediaItem done = sizedVideo("done", 1920, 1080);
    const MediaItem failed = sizedVideo("failed", 1920, 1080);
    const MediaItem earlier = sizedVideo("earlier", 1920, 1080);
    const MediaItem copy = sizedVideo("copy", 1920, 1080, 100, 10, "IMG_1__Pressbloom.mov");
    const MediaItem kept = sizedVideo("kept", 1920, 1080); // its copy would have been larger
    // Jobs are found by the item's id, while the processed set below uses the source's journal
    // key. Each of the four excluded videos leaves by its own route: a completed job, a skipped
    // job, a journal entry without a job, and a filename that marks a copy.
    context.jobs.insert_or_assign(done.id(), jobOf(done.source));
    context.jobs.insert_or_assign(kept.id(), jobOf(kept.source, JobStatus::skipped));
    context.jobs.insert_or_assign(failed.id(), jobOf(failed.source, JobStatus::failed));
    context.processed.insert(earlier.source.journalKey());

    const std::vector<MediaItem> videos = {done, failed, earlier, copy, kept};
    const auto data = OverviewData::compute(videos, std::nullopt, context, 2560);
    ASSERT_EQ(data.videos.size(), 1u);
    EXPECT_EQ(data.videos[0].count, 1) << "only the failed one is still worth compressing";
    EXPECT_EQ(offered(data.videos[0], videos, std::nullopt, context), std::vector{failed.id()});
}

// Items whose job waits or runs still count in their line, and so in every total and headline: the
// library is not smaller before their jobs end. The line notes how many of them wait, so that adding
// it offers and asks about the rest alone.
TEST(OverviewData, LinesCountWhatWaitsOrRunsInTheQueueAndNoteIt) {
    MediaRowContext context;
    // Sizes and durations all differ, so a sum shows which items went into it: 600 bytes and 60
    // seconds for all three, 300 bytes for the free one alone.
    const MediaItem waiting = sizedVideo("W", 1920, 1080, 100, 10), running = sizedVideo("R", 1920, 1080, 200, 20),
                    free = sizedVideo("F", 1920, 1080, 300, 30);
    context.jobs.insert_or_assign(waiting.id(), jobOf(waiting.source, JobStatus::pending));
    context.jobs.insert_or_assign(running.id(), jobOf(running.source, JobStatus::running));
    const auto lines = OverviewData::compute({waiting, running, free}, std::nullopt, context, 2560).videos;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].count, 3);
    EXPECT_EQ(lines[0].queued, 2);
    // What can be added is the count less the queued items, 3 - 2.
    EXPECT_EQ(lines[0].addable(), 1);
    EXPECT_EQ(lines[0].before, 600);
    EXPECT_EQ(lines[0].duration, Seconds{60});
    EXPECT_EQ(OverviewData::total(lines).before, 600);
    EXPECT_EQ(offered(lines[0], {waiting, running, free}, std::nullopt, context), std::vector{free.id()});
    // With nothing left to add the line still stands, so the totals do not drop while the jobs
    // wait.
    const auto queuedOnly = OverviewData::compute({waiting, running}, std::nullopt, context, 2560).videos;
    ASSERT_EQ(queuedOnly.size(), 1u);
    EXPECT_EQ(queuedOnly[0].count, 2);
    EXPECT_EQ(queuedOnly[0].addable(), 0);
    EXPECT_EQ(OverviewData::total(queuedOnly).before, 300) << "a paused queue's items are still to be compressed";

    // The question about adding counts only the items it adds.
    const auto adds = OverviewData::adding(lines[0], {&free, &waiting}, context);
    EXPECT_EQ(adds.id, "v.full");
    EXPECT_EQ(adds.count, 1);
    EXPECT_EQ(adds.queued, 0);
    EXPECT_EQ(adds.before, 300);

    // Photos alike.
    const std::vector photos = {libraryPhoto("pw", "public.jpeg", "A.JPG", 1'000'000),
                                libraryPhoto("pr", "public.jpeg", "B.JPG", 2'000'000),
                                libraryPhoto("pf", "public.jpeg", "C.JPG", 3'000'000)};
    // A library item's id is its photo identifier with the prefix "photos:", so jobs have to be
    // stored under that form to be found.
    context.jobs.insert_or_assign("photos:pw", jobOf(MediaSource::photos("pw"), JobStatus::pending));
    context.jobs.insert_or_assign("photos:pr", jobOf(MediaSource::photos("pr"), JobStatus::running));
    const auto photoLines = OverviewData::compute({}, photos, context, 2560).photos;
    ASSERT_EQ(photoLines.size(), 1u);
    EXPECT_EQ(photoLines[0].count, 3);
    EXPECT_EQ(photoLines[0].queued, 2);
    EXPECT_EQ(photoLines[0].addable(), 1);
    // All three sizes, 1, 2 and 3 million, including the two that are queued.
    EXPECT_EQ(photoLines[0].before, 6'000'000);
    EXPECT_EQ(offered(photoLines[0], {}, photos, context), std::vector{MediaItem(photos[2]).id()});
}

TEST(OverviewData, PhotosAreClassifiedIntoTheirLineInTheFixedOrder) {
    PhotoCandidate live = libraryPhoto("live", "public.heic", "IMG_1.HEIC");
    // The file is a HEIC too, so the Live Photo check has to come before the one on file type.
    live.mediaSubtypes = PhotoSubtype::live;
    PhotoCandidate rawPair = libraryPhoto("pair", "public.jpeg", "IMG_2.JPG");
    rawPair.hasRAWPair = true;
    // The photo itself is a JPEG; its DNG partner is what puts it in the RAW line.
    rawPair.alternate = AlternatePhoto{"IMG_2.DNG", "com.adobe.raw-image", 20'000'000};
    PhotoCandidate jpegWithHEICPair = libraryPhoto("jpegpair", "public.jpeg", "IMG_3.JPG");
    // The flag is set although the partner is a HEIC. The partner's type decides and not the flag,
    // so this photo belongs to the JPEG line.
    jpegWithHEICPair.hasRAWPair = true;
    jpegWithHEICPair.alternate = AlternatePhoto{"IMG_3.HEIC", "public.heic", 2'000'000};
    // The photo without a uniform type is recognised by its .HEIC extension. The list is not in
    // line order, so the order expected below comes from compute.
    const std::vector<PhotoCandidate> photos = {
        libraryPhoto("tiff", "public.tiff", "A.TIF"), libraryPhoto("jpeg", "public.jpeg", "B.JPG"),
        libraryPhoto("heic", "", "C.HEIC"), live, rawPair, jpegWithHEICPair, libraryPhoto("gif", "com.compuserve.gif", "D.GIF"),
        libraryPhoto("empty", "public.jpeg", "E.JPG", 0),
    };
    MediaRowContext context;
    // With RAW off the pair would be noted as left out by the settings instead of counted.
    context.includeRAW = true;
    const auto data = OverviewData::compute({}, photos, context, 2560);
    EXPECT_TRUE(data.photosScanned);
    std::vector<std::pair<std::string, int>> seen;
    // Collected as a list of pairs, so the order of the lines is compared along with their counts.
    for (const auto& l : data.photos) seen.emplace_back(l.id, l.count);
    const std::vector<std::pair<std::string, int>> expected = {
        {"p.jpeg", 2}, {"p.heic", 1}, {"p.live", 1}, {"p.raw", 1}, {"p.tiff", 1}};
    EXPECT_EQ(seen, expected) << "a GIF and a photo without size are counted nowhere";
    EXPECT_EQ(lineOf(data.photos, "p.heic")->title, "Large HEIC");
    EXPECT_TRUE(lineOf(data.photos, "p.jpeg")->isRough);
    // No estimate was given, yet the photo line expects a saving. Videos are treated differently:
    // without an estimate they count at their whole size.
    EXPECT_LT(lineOf(data.photos, "p.jpeg")->after, lineOf(data.photos, "p.jpeg")->before);
    EXPECT_EQ(lineOf(data.photos, "p.jpeg")->duration, Seconds::zero());
}

TEST(OverviewData, PhotosLeftOutBySettingsAreCountedAsOffAndDonePhotosNotAtAll) {
    const PhotoCandidate png = libraryPhoto("png", "public.png", "S.PNG");
    const PhotoCandidate jpeg = libraryPhoto("jpeg", "public.jpeg", "A.JPG");
    const PhotoCandidate processed = libraryPhoto("processed", "public.jpeg", "B.JPG");
    const PhotoCandidate completed = libraryPhoto("completed", "public.jpeg", "C.JPG");
    const PhotoCandidate kept = libraryPhoto("kept", "public.jpeg", "D.JPG"); // kept for its depth map
    MediaRowContext context;
    // The plain photo identifier is used here, while the jobs below are stored under the prefixed
    // item id.
    context.processed.insert(processed.id);
    context.jobs.insert_or_assign("photos:" + completed.id, jobOf(MediaSource::photos(completed.id)));
    context.jobs.insert_or_assign("photos:" + kept.id, jobOf(MediaSource::photos(kept.id), JobStatus::skipped));
    CompressionEstimate exact;
    exact.estimatedBytes = 1'000'000;
    // Quality and resolution go into the key, so a measured size applies only to the settings it
    // was made with.
    context.photoExact[MediaRowContext::photoExactKey(MediaItem(jpeg), context.photoQuality, context.photoResolution)] =
        exact;

    // Each photo has a different fate: the PNG is switched off by the default settings, the plain
    // JPEG is counted, and the other three are done. The two finished by a job and the one from
    // the journal appear in no figure.
    const std::vector photos = {png, jpeg, processed, completed, kept};
    const auto data = OverviewData::compute({}, photos, context, 2560);
    ASSERT_EQ(data.photos.size(), 2u);
    const OverviewData::Line jpegs = data.photos[0];
    EXPECT_EQ(jpegs.count, 1);
    EXPECT_EQ(offered(jpegs, {}, photos, context), std::vector{MediaItem(jpeg).id()});
    EXPECT_EQ(jpegs.after, 1'000'000);
    EXPECT_FALSE(jpegs.isRough) << "a measured estimate";
    const OverviewData::Line pngs = data.photos[1];
    EXPECT_EQ(pngs.id, "p.png");
    // The line is there although nothing in it can be compressed, because one photo would be if
    // the setting were on.
    EXPECT_EQ(pngs.count, 0);
    EXPECT_EQ(pngs.offCount, 1);
    EXPECT_EQ(pngs.target, OverviewData::Target::photosOf(PhotoShowFilter::png));
}

// Adding a line offers what the line counts. A Live Photo with a RAW file is the Live line's alone; with
// RAW off it is neither counted nor offered but counted as off, and told by the RAW rule's reason,
// which comes before the Live Photo's.
TEST(OverviewData, AddingALineOffersWhatItCountsAndTellsTheRestByTheirOwnReason) {
    PhotoCandidate live = libraryPhoto("live", "public.heic", "IMG_1.HEIC");
    live.mediaSubtypes = PhotoSubtype::live;
    // Qualifies for two lines, as a Live Photo and by its RAW partner, so it shows which one wins.
    PhotoCandidate liveRAW = libraryPhoto("liveraw", "public.jpeg", "IMG_2.JPG");
    liveRAW.mediaSubtypes = PhotoSubtype::live;
    liveRAW.hasRAWPair = true;
    liveRAW.alternate = AlternatePhoto{"IMG_2.DNG", "com.adobe.raw-image", 20'000'000};
    PhotoCandidate pair = libraryPhoto("pair", "public.jpeg", "IMG_3.JPG");
    pair.hasRAWPair = true;
    pair.alternate = AlternatePhoto{"IMG_3.DNG", "com.adobe.raw-image", 20'000'000};
    const std::vector photos = {live, liveRAW, pair};
    const std::string rawRule =
        "RAW + JPEG \u2014 kept as is. Turn on \u201CConvert RAW to HEIC\u201D in Settings \u2192 Photos to compress it.";
    using Kept = std::vector<OverviewActions::KeptGroup>;
    // Turning RAW on moves the live RAW photo from off to counted, so the Live line goes from 1
    // and 1 to 2 and 0. The RAW line goes from 0 and 1 to 1 and 0 through the plain pair alone.
    // With RAW off each line reports one kept photo, its own, and not the other line's.
    const struct {
        bool includeRAW;
        const char* line;
        int count, offCount;
        std::vector<std::string> offered;
        Kept kept;
    } rows[] = {
        {false, "p.live", 1, 1, {"photos:live"}, {{rawRule, 1}}},
        {false, "p.raw", 0, 1, {}, {{rawRule, 1}}},
        {true, "p.live", 2, 0, {"photos:live", "photos:liveraw"}, {}},
        {true, "p.raw", 1, 0, {"photos:pair"}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.line) + (row.includeRAW ? " with RAW on" : " with RAW off"));
        MediaRowContext context;
        context.includeRAW = row.includeRAW;
        const auto data = OverviewData::compute({}, photos, context, 2560);
        const OverviewData::Line* line = lineOf(data.photos, row.line);
        // Checked before the pointer is used, as the search gives null for a line that does not
        // exist.
        ASSERT_TRUE(line);
        EXPECT_EQ(line->count, row.count);
        EXPECT_EQ(line->offCount, row.offCount);
        // Filled through the last argument of the call below, so it has to be compared after that
        // call.
        Kept kept;
        EXPECT_EQ(offered(*line, {}, photos, context, &kept), row.offered);
        EXPECT_EQ(kept, row.kept);
    }
}

TEST(OverviewData, NoCandidatesMeansNotScannedWhileAnEmptyListIsScanned) {
    // An empty optional says the photos have not been looked at, which is not the same as an empty
    // list.
    EXPECT_FALSE(OverviewData::compute({}, std::nullopt, {}, 2560).photosScanned);
    const auto empty = OverviewData::compute({}, std::vector<PhotoCandidate>{}, {}, 2560);
    EXPECT_TRUE(empty.photosScanned);
    EXPECT_TRUE(empty.photos.empty());
    EXPECT_TRUE(empty.videos.empty());
}

TEST(OverviewData, TotalsAddEveryLineAndKeepRoughness) {
    // Nothing to add gives the default total, which is not rough.
    EXPECT_EQ(OverviewData::total({}), OverviewData::Total{});
    OverviewData::Line a{.count = 2, .before = 100, .after = 40};
    OverviewData::Line b{.count = 1, .before = 50, .after = 30, .isRough = true};
    // Counts and sizes are summed, 2 + 1, 100 + 50 and 40 + 30, while one rough line is enough to
    // make the whole total rough.
    EXPECT_EQ(OverviewData::total({a, b}), (OverviewData::Total{3, 150, 70, true}));
}

// An empty elapsed time stands for a job that measured nothing. The duration is the length of the
// footage, so photos leave it at zero.
EncodeJob pacedJob(std::optional<MediaKind> kind, JobStatus status, std::optional<double> elapsed, double duration = 0) {
    EncodeJob job;
    job.kind = kind;
    job.run.status = status;
    if (elapsed) job.run.elapsed = Seconds(*elapsed);
    job.snapshot.duration = Seconds(duration);
    return job;
}

// Figures kept while their items' jobs waited let each item go by how its job ended: a finished or
// kept-as-is item leaves its line, a failed, cancelled or cleared one is offered again, a waiting or
// running one stays queued; a line left with nothing goes.
TEST(OverviewData, KeptFiguresLetGoOfTheItemsWhoseJobsEnded) {
    struct Case {
        const char* name;
        std::optional<JobStatus> status;
        int count, queued;
        std::int64_t before, after;
        bool changed;
    };
    // The photo line starts with 2 items, 300 before and 160 after, of which the queued item holds
    // 200 and 100. If that item is finished, 1 item with 100 and 60 remains. If its job failed,
    // was cancelled or was cleared, the figures stay and just the queued mark goes.
    const Case cases[] = {
        {"completed", JobStatus::completed, 1, 0, 100, 60, true},
        {"kept as is", JobStatus::skipped, 1, 0, 100, 60, true},
        {"failed", JobStatus::failed, 2, 0, 300, 160, true},
        {"cancelled", JobStatus::cancelled, 2, 0, 300, 160, true},
        {"cleared from the list", std::nullopt, 2, 0, 300, 160, true},
        {"still waiting", JobStatus::pending, 2, 1, 300, 160, false},
        {"running", JobStatus::running, 2, 1, 300, 160, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OverviewData data;
        // Each queued entry keeps the id and the sizes that item added to the line, so its share
        // can be taken out later without computing everything again.
        data.photos.push_back({.id = "p.jpeg", .count = 2, .before = 300, .after = 160, .queued = 1,
                               .queuedItems = {{"a", 200, 100}}});
        data.videos.push_back({.id = "v.full", .count = 1, .before = 50, .after = 20, .queued = 1,
                               .queuedItems = {{"b", 50, 20}}});
        // The same status is given for every id, so both lines settle alike. An empty status means
        // the list has no such job.
        const bool changed = data.settleEndedJobs([&](const std::string&) { return c.status; });
        // Tells whether anything was altered; a job that still waits or runs alters nothing.
        EXPECT_EQ(changed, c.changed);
        ASSERT_EQ(data.photos.size(), 1u);
        const auto& line = data.photos.front();
        EXPECT_EQ(std::tuple(line.count, line.queued, line.before, line.after),
                  std::tuple(c.count, c.queued, c.before, c.after));
        // An entry is dropped once its job has ended in any way, so the same item cannot be taken
        // out twice.
        EXPECT_EQ(line.queuedItems.size(), std::size_t(c.queued));
        // A photo count of 1 marks the cases where the item left. The video line held that one
        // item, so it has to disappear then and stay otherwise.
        EXPECT_EQ(data.videos.empty(), c.count == 1) << "a line whose only item left goes";
    }
}

TEST(OverviewPaces, LearntOnlyFromCompletedJobsThatMeasuredSomething) {
    EXPECT_EQ(OverviewPaces::of({}), OverviewPaces{});
    // The first two videos give the pace: 600 seconds of work over 1200 of footage is 0.5, where
    // averaging their ratios, 0.4 and 1, would give 0.7. A video without a measured time, one of
    // zero length and a failed one must not count. The completed photo jobs average 4 seconds,
    // with or without the Live Photo, and the expected pace is 1.0, a quarter of that.
    const std::vector<EncodeJob> jobs = {
        pacedJob(MediaKind::video, JobStatus::completed, 400, 1000),
        pacedJob(std::nullopt, JobStatus::completed, 200, 200), // before kinds were recorded: a video
        pacedJob(MediaKind::video, JobStatus::completed, std::nullopt, 100),
        pacedJob(MediaKind::video, JobStatus::completed, 50, 0),
        pacedJob(MediaKind::video, JobStatus::failed, 999, 10),
        pacedJob(MediaKind::photo, JobStatus::completed, 2),
        pacedJob(MediaKind::livePhoto, JobStatus::completed, 4),
        pacedJob(MediaKind::photo, JobStatus::completed, 6),
        pacedJob(MediaKind::photo, JobStatus::cancelled, 60),
    };
    const auto paces = OverviewPaces::of(jobs);
    // Both values are optional and are read below, so the test stops here if either was not
    // learnt.
    ASSERT_TRUE(paces.video && paces.photo);
    EXPECT_DOUBLE_EQ(*paces.video, 0.5);
    EXPECT_DOUBLE_EQ(*paces.photo, 1.0);
}

TEST(OverviewPaces, AGroupHasATimeOnlyWhenEveryLineWithItemsHasOne) {
    const OverviewData::Line photos{.target = OverviewData::Target::photosOf(PhotoShowFilter::jpeg), .count = 120};
    // Its one figure is the number of photos left out by the settings; the count is zero, so it
    // needs no time.
    const OverviewData::Line keptOnly{.target = OverviewData::Target::photosOf(PhotoShowFilter::png), .offCount = 3};
    const OverviewData::Line videos{.target = OverviewData::Target::videosAt(ResolutionFilter::fullHD), .count = 2,
                                    .duration = Seconds(600)};
    const OverviewPaces both{0.5, 1.0};
    // Photos go by number, 120 at 1.0 each, and videos by length of footage, 600 seconds at 0.5.
    EXPECT_EQ(both.seconds(photos), 120);
    EXPECT_EQ(both.seconds(videos), 300);
    // The sum of 120 and 300. The line without countable items is passed over and does not spoil
    // the result.
    EXPECT_EQ(both.seconds(std::vector{photos, videos, keptOnly}), 420);
    // With no countable items there is no time at all, rather than a time of zero.
    EXPECT_EQ(both.seconds(std::vector{keptOnly}), std::nullopt);
    const OverviewPaces videoOnly{0.5, std::nullopt};
    // The 120 photos have no known pace, so the group gives no time instead of the 300 seconds of
    // its videos alone.
    EXPECT_EQ(videoOnly.seconds(std::vector{videos, photos}), std::nullopt);
    EXPECT_EQ(videoOnly.seconds(std::vector{videos}), 300);
}

} // namespace
} // namespace shrinkwell
