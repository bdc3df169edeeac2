/*
 * Checks the values a list row derives from a job: the shortened reason, sizes, savings, finish
 * time and status, and the fallbacks when a field is unset. JobRow is built around a pointer to a
 * job, so each job here is a local that outlives its row. The last test covers two free-standing
 * lookups, for the result's source and the kept original files.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/JobRow.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

TEST(JobRows, ShortReasonDropsOnlyALeadingKeptAsIsPrefix) {
    const struct {
        std::string reason, expected;
    } cases[] = {
        {"Kept as is: already small enough", "Already small enough"},
        {"KEPT AS IS \u2014 not supported", "Not supported"},
        {"kept as is. \u00e9tait petit", "\u00c9tait petit"},
        {"Kept as is: ", ""},
        {"Copy failed. Kept as is: no space", "Copy failed. Kept as is: no space"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(JobRow::shortReason(c.reason), c.expected);
    }
}

TEST(JobRows, SizesAndFinishTimeFallBack) {
    auto completed = test::job("a", JobStatus::completed, MediaSource::photos("a"), [](EncodeJob& j) {
        j.result.sourceSize = 900;
        j.result.outputSize = 1'200; // grew
    });
    EXPECT_EQ(JobRow{&completed}.original(), 900);
    EXPECT_EQ(JobRow{&completed}.compressed(), 1'200);
    // 900 minus 1,200 would be -300; a result that grew counts as nothing saved.
    EXPECT_EQ(JobRow{&completed}.saved(), 0);

    auto failed = test::job("b", JobStatus::failed, MediaSource::photos("b"), [](EncodeJob& j) { j.result.outputSize = 10; });
    EXPECT_EQ(JobRow{&failed}.original(), 1'000'000); // the snapshot's size
    EXPECT_EQ(JobRow{&failed}.saved(), 0);            // only completed jobs saved anything
    EXPECT_EQ(JobRow{&failed}.reason(), "");
    EXPECT_EQ(JobRow{&failed}.statusTitle(), "Failed");

    auto finished = failed;
    finished.run.finishedAt = TimePoint{};
    // Even the epoch sorts after a job with no finish time, so the fallback has to be earlier than
    // that.
    EXPECT_LT(JobRow{&failed}.finished(), JobRow{&finished}.finished());
}

TEST(JobRows, ResultSourceAndOriginalFiles) {
    // The fields are filled in from weakest to strongest: a made-up path ending in the job id,
    // then the imported asset, then the output path, which wins although the asset is still set.
    auto job = test::job("J", JobStatus::completed);
    EXPECT_EQ(resultSource(job), MediaSource::file("/.pressbloom-result/J"));
    job.result.importedAssetIdentifier = "copy";
    EXPECT_EQ(resultSource(job), MediaSource::photos("copy"));
    job.result.outputPath = "/out/J.mov";
    EXPECT_EQ(resultSource(job), MediaSource::file("/out/J.mov"));

    job.result.originalPath = "/orig/a.mov";
    job.result.originalPaths = std::vector<std::string>{"/orig/b.aae", "/orig/a.mov", "/orig/b.aae"};
    // The single path comes first although the list has it second, and the repeats are dropped:
    // four entries give two.
    EXPECT_EQ(JobOriginalFiles::paths(job), (std::vector<std::string>{"/orig/a.mov", "/orig/b.aae"}));
}

} // namespace
} // namespace shrinkwell
