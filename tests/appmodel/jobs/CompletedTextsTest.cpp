/*
 * Pins the wording and the figures shown for finished jobs. Jobs are built by hand with the shared
 * helpers and passed as plain arguments, together with selections and counts, to functions that
 * return text. For the statistics the path has two steps: JobStatistics::of gathers jobs into
 * totals, and cards() turns those into titles and details. Fields such as the output size, kind,
 * deletion time and original path decide which figures a job enters, so each test sets the ones it
 * is about.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/CompletedTexts.h"
#include "appmodel/jobs/JobStatistics.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

TEST(CompletedScreenTexts, OriginalsBarCountsOnlyDeletableJobsOfTheSelection) {
    // Four completed jobs, two of which qualify: "file" has a local source and "gone" already has
    // a deletion time. An empty selection stands for the whole list and gives 2. Selecting "b" and
    // "file" gives 1, as being selected does not make a job deletable.
    const std::vector<EncodeJob> completed{test::deletableJob("a"), test::deletableJob("b"),
                                           test::job("file", JobStatus::completed, MediaSource::file("/v/f.mov")),
                                           test::deletableJob("gone", [](EncodeJob& j) { j.result.originalDeletedAt = TimePoint{}; })};
    EXPECT_EQ(CompletedTexts::deletableOriginals(completed, {}).size(), 2u);
    EXPECT_EQ(CompletedTexts::deletableOriginals(completed, {"b", "file"}).size(), 1u);
    EXPECT_TRUE(CompletedTexts::deletableOriginals(completed, {"file"}).empty());
    EXPECT_EQ(CompletedTexts::originalsBarText(1, false), "1 original can leave the library");
    EXPECT_EQ(CompletedTexts::originalsBarButton(1, false), "Move 1 Original to Recently Deleted\u2026");
    EXPECT_EQ(CompletedTexts::originalsBarText(3, true), "3 selected originals can leave the library");
    EXPECT_EQ(CompletedTexts::originalsBarButton(3, true), "Move 3 Selected Originals to Recently Deleted\u2026");
}

TEST(CompletedScreenTexts, RemovedJobsLeaveTheSelection) {
    const auto listed = [](const std::string& id) { return id == "a" || id == "b"; };
    // "gone" was removed: kept selected it would hide the originals bar for "a" and "b".
    EXPECT_EQ(prunedSelection({"a", "gone"}, listed), std::set<std::string>{"a"});
    EXPECT_TRUE(prunedSelection({"gone"}, listed).empty());
}

TEST(CompletedScreenTexts, ClearAndRemoveWarnAboutOriginalsStillInTheLibrary) {
    // The grouping comma in "1,200" depends on the number locale, so English numbers have to be in
    // force before any text is built.
    const test::EnglishNumbers english;
    const std::string base = "The completed jobs leave this list, and the \u201c0 B saved\u201d total starts again from "
                             "zero. Nothing is deleted from the library or from disk.";
    EXPECT_EQ(CompletedTexts::clearMessage(0, 0), base);
    EXPECT_NE(CompletedTexts::clearMessage(0, 1).find("\n\n1 original is still in the library."), std::string::npos);
    EXPECT_NE(CompletedTexts::clearMessage(0, 1200).find("\n\n1,200 originals are still"), std::string::npos);

    const EncodeJob deletable = test::deletableJob("a"), failed = test::job("f", JobStatus::failed);
    EXPECT_EQ(CompletedTexts::removalWarning({&failed}), "");
    // Two jobs are removed but the warning counts 1, because only the completed one has an
    // original that could still be moved out. The failed job contributes the closing sentence
    // about its files instead, and on its own it gives no warning.
    const std::string withFailed = CompletedTexts::removalWarning({&deletable, &failed});
    EXPECT_NE(withFailed.find("1 of these originals"), std::string::npos);
    // The failed job takes its unfinished copy and kept export along: the words say so, not that
    // nothing leaves the disk.
    EXPECT_TRUE(withFailed.ends_with("The copies the failed jobs left unfinished in Compressed and the exports kept for "
                                     "them in Temp are deleted. Nothing in the library changes."));
    EXPECT_TRUE(CompletedTexts::removalWarning({&deletable}).ends_with("Nothing is deleted from the library or from disk."));
}

TEST(CompletedScreenTexts, MissingCopiesSheet) {
    std::vector<EncodeJob> seven;
    for (int i = 0; i < 7; ++i)
        seven.push_back(test::deletableJob("c" + std::to_string(i), [&](EncodeJob& j) {
            // The first three of the seven jobs have an archived original, which is where the
            // "only 3" in the consequence comes from.
            if (i < 3) j.result.originalPath = "/orig/" + j.id;
        }));
    // Nine originals were to be moved and seven have no copy left, so 9 - 7 = 2 can go with a
    // copy. The names stop after five and the remaining two are counted.
    const auto many = CompletedTexts::missingCopies(9, seven);
    EXPECT_EQ(many.names, "c0.mov, c1.mov, c2.mov, c3.mov, c4.mov and 2 more");
    EXPECT_EQ(many.warning, "The copies of 7 clips are no longer in the library");
    EXPECT_NE(many.consequence.find("only 3 of their originals are kept on disk."), std::string::npos);
    EXPECT_EQ(many.moveWithCopy, "Move Only 2 With a Copy");
    EXPECT_EQ(many.moveAnyway, "Move All 9 Anyway");

    // The last job has no archived original. With one clip chosen and its copy missing, 1 - 1
    // leaves nothing to move with a copy, so that button has no title.
    const auto one = CompletedTexts::missingCopies(1, {seven.back()});
    EXPECT_EQ(one.moveWithCopy, ""); // only Cancel and the destructive button
    EXPECT_EQ(one.moveAnyway, "Move Anyway");
    EXPECT_NE(one.consequence.find("its original is not kept on disk."), std::string::npos);
}

TEST(CompletedScreenTexts, SummaryOfCopiesThatGrew) {
    // The copies grew from 1,000 to 1,500 bytes. Saved and percent stop at zero, and the remaining
    // fraction stops at 1 where the plain ratio would be 1.5.
    QueueManager::Statistics grew{2, 1'000, 1'500, Seconds{1}, Seconds{1}};
    const auto summary = CompletedTexts::summary(grew);
    EXPECT_EQ(summary.saved, "0 B");
    EXPECT_EQ(summary.smaller, "0% smaller");
    EXPECT_EQ(summary.remainingFraction, 1);
    EXPECT_NE(CompletedTexts::summary({}).info.find("\u2014 before, \u2014 now."), std::string::npos);
}

TEST(StatisticsFigures, KindsAndTheVideoSpeed) {
    auto video = test::job("v", JobStatus::completed, MediaSource::file("/v.mov"), [](EncodeJob& j) {
        j.kind = MediaKind::video;
        j.result.outputSize = 400'000;
        j.run.elapsed = Seconds{240};
        j.snapshot.duration = Seconds{600};
    });
    auto oldJob = test::job("o", JobStatus::completed, MediaSource::file("/o.mov"), [](EncodeJob& j) {
        j.result.outputSize = 2'000'000; // grew; no kind: a video
    });
    auto photo = test::job("p", JobStatus::completed, MediaSource::photos("p"), [](EncodeJob& j) {
        j.kind = MediaKind::photo;
        j.result.outputSize = 500'000;
        j.run.elapsed = Seconds{120}; // photos take time but have no running time
    });
    auto noOutput = test::job("n", JobStatus::completed);

    EXPECT_TRUE(JobStatistics::of({noOutput}).isEmpty());
    // The job without an output size is left out, so four jobs count as three, and the one without
    // a kind joins the videos. The video saves 600 KB but the old job grew by 1 MB, so the video
    // card shows 0 B.
    const auto stats = JobStatistics::of({video, oldJob, photo, noOutput});
    EXPECT_EQ(stats.totals.count, 3);
    EXPECT_EQ(stats.videos.count, 2);
    const auto cards = stats.cards();
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].title, "Photos");
    EXPECT_EQ(cards[0].detail, "500 KB saved \u00b7 50%");
    EXPECT_EQ(cards[1].detail, "0 B saved \u00b7 0%"); // the video that grew outweighs the saving
    // 10 minutes of video in 4 minutes: the photos' 2 minutes do not count.
    EXPECT_EQ(cards[2].detail, "video at 2.5\u00d7 real time");

    const auto onlyPhotos = JobStatistics::of({photo}).cards();
    ASSERT_EQ(onlyPhotos.size(), 2u);
    // Without videos there is no speed to state, but the card remains and its detail is a single
    // space rather than an empty string.
    EXPECT_EQ(onlyPhotos[1].detail, " ");
}

TEST(StatisticsFigures, AClipCompressedAgainCountsOnceWithItsLatestCopy) {
    auto copy = [](const char* id, int second, std::int64_t output) {
        return test::job(id, JobStatus::completed, MediaSource::file("/clip1.mov"), [=](EncodeJob& j) {
            j.kind = MediaKind::video;
            j.result.sourceSize = 1'000'000;
            j.result.outputSize = output;
            j.run.finishedAt = TimePoint{} + std::chrono::seconds(second);
        });
    };
    // Both jobs share one source and differ in finish time. Only the copy finished at second 20
    // counts: 300 KB left of 1 MB is 700 KB saved. Adding both would count the same original
    // twice.
    const auto stats = JobStatistics::of({copy("again", 20, 300'000), copy("first", 10, 400'000)});
    EXPECT_EQ(stats.videos.count, 1);
    EXPECT_EQ(stats.cards()[0].detail, "700 KB saved \u00b7 70%");
}

TEST(StatisticsFigures, SlowVideoWorkKeepsItsFigure) {
    const struct {
        double clipSeconds, workSeconds;
        const char* detail;
    } cases[] = {
        {600, 240, "video at 2.5\u00d7 real time"},
        {12, 120, "video at 0.1\u00d7 real time"},
        {5, 120, "video at 0.04\u00d7 real time"},
        {1, 400, "video at 0.003\u00d7 real time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        auto clip = test::job("v", JobStatus::completed, MediaSource::file("/v.mov"), [&](EncodeJob& j) {
            j.kind = MediaKind::video;
            // The size itself does not matter here, but a job without one would be left out of the
            // statistics.
            j.result.outputSize = 1;
            j.run.elapsed = Seconds{c.workSeconds};
            j.snapshot.duration = Seconds{c.clipSeconds};
        });
        EXPECT_EQ(JobStatistics::of({clip}).cards().back().detail, c.detail);
    }
}

} // namespace
} // namespace shrinkwell
