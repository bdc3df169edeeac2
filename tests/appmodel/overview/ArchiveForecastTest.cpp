#include "../jobs/JobsTestSupport.h"

#include "appmodel/overview/ArchiveForecast.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Only what still waits or runs and keeps its original adds to the archive; each job by its own
// options, since a job queued before the choice changed keeps what it was queued with. A local file
// stays where it is unless local originals are copied too.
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
        test::job("local file", JobStatus::pending, MediaSource::file("/v/f.mov"), sized(90'000'000)),
        test::job("local file copied", JobStatus::pending, MediaSource::file("/v/g.mov"), [&](EncodeJob& j) {
            sized(300'000'000)(j);
            j.options.copyLocalOriginals = true;
        }),
        test::job("local file copied, originals not kept", JobStatus::pending, MediaSource::file("/v/h.mov"),
                  [&](EncodeJob& j) {
                      withoutArchive(j);
                      j.options.copyLocalOriginals = true;
                  }),
    };
    const auto forecast = ArchiveForecast::of(jobs);
    EXPECT_EQ(forecast, (ArchiveForecast{3, 1'500'000'000}));
    EXPECT_EQ(forecast.text(), "The 3 queued originals will take about 1.5 GB in Originals.");
    EXPECT_EQ((ArchiveForecast{1, 4'000'000}).text(), "The queued original will take about 4 MB in Originals.");
    EXPECT_EQ(ArchiveForecast::of({jobs[2], jobs[3], jobs[5]}).text(), "");
}

} // namespace
} // namespace shrinkwell
