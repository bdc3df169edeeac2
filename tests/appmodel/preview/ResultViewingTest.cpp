/*
 * Checks how ResultViewing finds the job behind a compressed copy and what it shows for a job: the
 * sources of both sides and the captions. Jobs are built by finished and then changed field by
 * field, so each case differs from a plain completed job in what it sets itself.
 */
#include "appmodel/preview/ResultViewing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace shrinkwell {
namespace {

// The source path points to no existing file, so the original counts as gone unless a test gives
// the job another source.
EncodeJob finished(const std::string& id, const std::string& output, int finishedSecond) {
    EncodeJob job;
    job.id = id;
    job.source = MediaSource::file("/nowhere/" + id + ".mov");
    job.snapshot.filename = id + ".mov";
    job.run.status = JobStatus::completed;
    job.run.finishedAt = TimePoint(std::chrono::seconds(finishedSecond));
    job.result.outputPath = output;
    return job;
}

// Answers the asset lookup with no for each identifier, so the tests need no photo library.
bool noAsset(const std::string&) { return false; }

TEST(ResultViewingTest, TheCopyOfAnOutputPathIsTheLastRunThatWroteIt) {
    const MediaSource copy = MediaSource::file("/out/clip.mov");
    struct Case {
        const char* name;
        std::vector<EncodeJob> jobs; // queue order
        std::string expected;
    };
    const Case cases[] = {
        {"newer finish first in the queue", {finished("new", "/out/clip.mov", 20), finished("old", "/out/clip.mov", 10)}, "new"},
        {"newer finish later in the queue", {finished("old", "/out/clip.mov", 10), finished("new", "/out/clip.mov", 20)}, "new"},
        {"equal finish: the later in the queue", {finished("first", "/out/clip.mov", 10), finished("second", "/out/clip.mov", 10)}, "second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The latest finish wins wherever it stands in the queue: 20 beats 10 in either order.
        // Only with equal times does the place decide, and then the later job is taken.
        const EncodeJob* job = ResultViewing::jobShowing(copy, c.jobs);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->id, c.expected);
    }
    auto pending = finished("pending", "/out/clip.mov", 30);
    // Its finish at 30 is later than in all the cases above, so the status alone keeps it from
    // being chosen.
    pending.run.status = JobStatus::pending;
    EXPECT_FALSE(ResultViewing::jobShowing(copy, {pending})) << "only completed jobs show a copy";
}

TEST(ResultViewingTest, SidesAndCaptions) {
    const auto folder = std::filesystem::temp_directory_path() / "result-viewing-test";
    std::filesystem::create_directories(folder);
    const auto output = (folder / "clip-compressed.mov").string();
    // The copy really exists on disk here, while the original does not.
    std::ofstream(output) << "copy";

    auto job = finished("A1", output, 10);
    job.result.sourceSize = 40'000'000;
    job.result.outputSize = 12'345'678;
    auto value = ResultViewing::make(job, {job}, noAsset);
    EXPECT_EQ(value.copy.value, JobResultCopy{JobResultCopy::File{output}}.value);
    EXPECT_EQ(value.resultSource, MediaSource::file(output));
    EXPECT_FALSE(value.originalSource) << "the original file is gone and none was saved";
    const std::string title = job.quality().title;
    // The captions run from the longest to the shortest. 12,345,678 bytes are 12.3 MB in millions,
    // and 12.3 of 40 leaves about 31%, hence 69% smaller.
    EXPECT_EQ(value.captions(), (std::vector<std::string>{title + " · 12.3 MB · 69% smaller", title + " · 12.3 MB", title}));
    // The same value serves both sides; for the original the caption is just its size, with no
    // quality or saving.
    value.showsOriginal = true;
    EXPECT_EQ(value.captions(), (std::vector<std::string>{"40 MB"}));

    auto fromLibrary = finished("B2", output, 10);
    fromLibrary.source = MediaSource::photos("ASSET/L0/001");
    // Without an output path the result side gets a made-up file source that ends in the job's id,
    // so each job still has a source of its own.
    fromLibrary.result.outputPath.reset();
    fromLibrary.run.status = JobStatus::failed;
    const auto unfinished = ResultViewing::make(fromLibrary, {}, noAsset);
    EXPECT_EQ(unfinished.resultSource, MediaSource::file("/.pressbloom-result/B2"));
    // A library source is handed back as the original although noAsset denies it. With no sizes on
    // the job, the captions shrink to the quality title.
    EXPECT_EQ(unfinished.originalSource, MediaSource::photos("ASSET/L0/001"));
    EXPECT_EQ(unfinished.captions(), (std::vector<std::string>{fromLibrary.quality().title}));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace shrinkwell
