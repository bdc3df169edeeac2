#include "../jobs/JobsTestSupport.h"

#include "appmodel/overview/ArchiveForecast.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Only what still waits or runs and keeps its original adds to the archive; each job by its own
// options, since a job queued before the choice changed keeps what it was queued with.
TEST(ArchiveForecast, CountsTheQueuedJobsThatKeepTheirOriginals) {
    test::EnglishNumbers numbers;
    const auto withoutArchive = [](EncodeJob& j) { j.options.keepOriginals = false; };
    const auto sized = [](std::int64_t bytes) { return [bytes](EncodeJob& j) { j.snapshot.sizeBytes = bytes; }; };
    const std::vector<EncodeJob> jobs = {
        test::job("waiting", JobStatus::pending, MediaSource::photos("a"), sized(700'000'000)),
        test::job("running", JobStatus::running, MediaSource::photos("b"), sized(500'000'000)),
        test::job("not kept", JobStatus::pending, MediaSource::photos("c"), withoutArchive),
        test::job("done", JobStatus::completed, MediaSource::photos("d")),
        test::job("failed", JobStatus::failed, MediaSource::photos("e")),
    };
    const auto forecast = ArchiveForecast::of(jobs);
    EXPECT_EQ(forecast, (ArchiveForecast{2, 1'200'000'000}));
    EXPECT_EQ(forecast.text(), "The 2 queued originals will take about 1.2 GB in Originals.");
    EXPECT_EQ((ArchiveForecast{1, 4'000'000}).text(), "The queued original will take about 4 MB in Originals.");
    EXPECT_EQ(ArchiveForecast::of({jobs[2], jobs[3]}).text(), "");
}

} // namespace
} // namespace shrinkwell
