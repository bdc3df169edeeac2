/*
 * Checks which buttons the footer offers for a set of jobs and how they are captioned. A JobFooter
 * is built from the jobs alone and exposes an optional primary action and an ordered list of
 * secondary ones. Captions are then asked for per action and count only the jobs that action
 * applies to.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/JobFooter.h"
#include "model/media/Format.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using Action = JobFooter::Action;

TEST(JobFooters, PrimaryAndSecondaryActionsFollowTheJobs) {
    const auto done = test::deletableJob("d");
    const auto keptForGood = [] {
        auto job = test::job("k", JobStatus::skipped);
        job.run.keptForGood = true;
        return job;
    }();
    const auto titlesFailed = test::deletableJob("t", [](EncodeJob& j) { j.result.fieldsCopied = false; });
    // Retry is primary as soon as one job can be retried, which pushes Cancel or Compress Again to
    // the secondary list. Preview needs a single completed job: with two there is no primary
    // action at all. A job kept for good adds no Retry of its own and does not block that of a
    // failed job beside it.
    const struct {
        const char* name;
        std::vector<EncodeJob> jobs;
        std::optional<Action> primary;
        std::vector<Action> secondary;
    } cases[] = {
        {"none", {}, std::nullopt, {}},
        {"one failed", {test::job("f", JobStatus::failed)}, Action::retry, {}},
        {"kept, another run may differ", {test::job("k", JobStatus::skipped)}, Action::retry, {}},
        {"kept for good", {keptForGood}, std::nullopt, {}},
        {"kept for good beside a failed one", {keptForGood, test::job("f", JobStatus::failed)}, Action::retry, {}},
        {"one completed", {done}, Action::preview, {Action::compressAgain}},
        {"titles not copied", {titlesFailed}, Action::preview, {Action::copyTitles, Action::compressAgain}},
        {"two completed", {done, test::deletableJob("e")}, std::nullopt, {Action::compressAgain}},
        {"running", {test::job("r", JobStatus::running)}, Action::cancel, {}},
        {"failed and completed", {test::job("f", JobStatus::failed), done}, Action::retry, {Action::compressAgain}},
        {"pending and failed", {test::job("p", JobStatus::pending), test::job("f", JobStatus::failed)}, Action::retry, {Action::cancel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const JobFooter footer(c.jobs);
        EXPECT_EQ(footer.primary, c.primary);
        EXPECT_EQ(footer.secondary, c.secondary);
    }
}

TEST(JobFooters, CaptionsCountTheJobsEachActionAppliesTo) {
    // Named so that it lives until the end of the test; an unnamed temporary would be gone before
    // the captions are made.
    const test::EnglishNumbers english;
    const JobFooter single({test::job("r", JobStatus::running)});
    EXPECT_EQ(single.title(Action::cancel), "Cancel Job");
    const JobFooter mixed({test::job("p", JobStatus::pending), test::job("f", JobStatus::failed), test::deletableJob("d")});
    // The number is shown even for one job, because the footer holds three. The footer above holds
    // one job in total, and its caption has no number.
    EXPECT_EQ(mixed.title(Action::retry), "Retry 1 Job");
    auto keptForGood = test::job("k", JobStatus::skipped);
    keptForGood.run.keptForGood = true;
    // Of three jobs the failed and the cancelled one count, and the one kept for good does not,
    // hence 2.
    EXPECT_EQ(JobFooter({keptForGood, test::job("f", JobStatus::failed), test::job("c", JobStatus::cancelled)}).title(Action::retry),
              "Retry 2 Jobs");
    EXPECT_EQ(mixed.title(Action::cancel), "Cancel 1 Job");
    EXPECT_EQ(JobFooter::jobs(1200), "1,200 Jobs");
}

} // namespace
} // namespace shrinkwell
