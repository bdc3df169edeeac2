/*
 * Checks the menu built for a set of selected jobs and what happens when its entries are carried
 * out. Each test makes jobs with the shared helpers, passes ids and jobs to JobActions::list, and
 * compares titles, ids, numbering or disabled state of what comes back. File existence is asked
 * through a function argument, so made-up paths serve and a vanished file is simulated by
 * answering false. The last test passes menu entries to JobActions::perform with recording
 * callbacks in place of the real services.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/JobActions.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

using Command = JobAction::Command;

// The menu as its titles, "|" for a divider, "(off)" after a disabled item.
std::vector<std::string> menuTitles(const std::vector<JobAction>& menu) {
    std::vector<std::string> out;
    // A divider shows as the bar alone, whatever its title or disabled state, because the suffix
    // belongs to the other branch of the conditional.
    for (const auto& action : menu) out.push_back(action.isDivider ? "|" : action.title + (action.isDisabled ? " (off)" : ""));
    return out;
}

// The result refers into the menu passed in, so that menu must be a named variable that outlives
// it. A missing command throws, which fails the test at that point instead of reading an entry
// that is not there.
const JobAction& actionOf(const std::vector<JobAction>& menu, Command command) {
    for (const auto& action : menu)
        if (action.command == command) return action;
    throw std::runtime_error("no such action");
}

bool everyFileExists(const std::string&) { return true; }

TEST(JobActionLists, GroupsFollowTheSelectedJobsStates) {
    const auto running = test::job("r", JobStatus::running);
    const auto runningFile = test::job("rf", JobStatus::running, MediaSource::file("/v/rf.mov"));
    const auto pending = test::job("p", JobStatus::pending);
    const auto failed = test::job("f", JobStatus::failed);
    const auto done = test::deletableJob("d", [](EncodeJob& j) { j.result.outputPath = "/out/d.mov"; });
    // The expected ids and titles below depend on these five jobs together; an id outside this
    // list, such as "gone", selects nothing and gives an empty menu.
    const std::vector<EncodeJob> jobs{running, runningFile, pending, failed, done};

    const struct {
        std::set<std::string> ids;
        bool moveOriginals;
        std::vector<std::string> expected;
    } cases[] = {
        {{"r"}, false, {"Cancel", "|", "Remove from List (off)"}},
        {{"rf"}, false, {"Cancel", "|", "Show Source in File Manager", "|", "Remove from List (off)"}},
        {{"d"},
         true,
         {"Compress Again", "|", "Move Original to Recently Deleted\u2026", "|", "Preview Result",
          "Show Result in File Manager", "Open Result", "|", "Remove from List"}},
        {{"d"}, false, {"Compress Again", "|", "Preview Result", "Show Result in File Manager", "Open Result", "|", "Remove from List"}},
        {{"p", "f"}, false, {"Cancel", "Retry", "Move to Top", "Move to Bottom", "|", "Remove from List"}},
        {{"gone"}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.ids));
        // Whole title lists are compared, so order and divider places count too. For "d" the flag
        // alone adds the Move Original group with its divider: nine entries with it, seven
        // without.
        EXPECT_EQ(menuTitles(JobActions::list(c.ids, jobs, c.moveOriginals, everyFileExists)), c.expected);
    }

    // The running job is left in the list; the others beside it can go.
    const auto besideRunning = JobActions::list({"r", "p"}, jobs, false, everyFileExists);
    // Selected alone, the running job "r" has this entry disabled in the cases above; adding the
    // pending "p" is enough to enable it.
    EXPECT_FALSE(actionOf(besideRunning, Command::remove).isDisabled);

    const auto mixed = JobActions::list({"p", "f"}, jobs, false, everyFileExists);
    EXPECT_EQ(actionOf(mixed, Command::cancel).ids, (std::set<std::string>{"f", "p"})); // the queue picks the pending one
    // Retry carries only the failed job, while Cancel above carries the whole selection.
    EXPECT_EQ(actionOf(mixed, Command::retry).ids, std::set<std::string>{"f"});
    // Actions are numbered first, dividers after them.
    EXPECT_EQ(mixed.back().id, 4);
    // The menu is Cancel, Retry, Move to Top, Move to Bottom, divider, Remove. Its five actions
    // take ids 0 to 4, so Remove at index 5 has id 4 and the divider at index 4 has id 5: an id is
    // not a position.
    EXPECT_EQ(mixed[4].id, 5);
}

TEST(JobActionLists, OriginalsAndResultFilesTakeOnlyTheJobsTheyApplyTo) {
    std::vector<EncodeJob> jobs;
    for (const char* id : {"a", "b", "c"}) jobs.push_back(test::deletableJob(id));
    jobs.push_back(test::job("kept", JobStatus::completed, MediaSource::photos("k"), [](EncodeJob& j) {
        j.result.outputPath = "/out/same.mov";
        j.run.finishedAt = TimePoint{} + std::chrono::hours(1);
    }));
    // A later run of the same original wrote over "kept"'s copy.
    jobs.push_back(test::job("later", JobStatus::completed, MediaSource::photos("k"), [](EncodeJob& j) {
        j.result.outputPath = "/out/same.mov";
        j.run.finishedAt = TimePoint{} + std::chrono::hours(2);
    }));

    // Four jobs are selected but "later" is not. It still matters, because it is in the job list
    // with the same output path as "kept" and finished an hour after it, at hour 2 against hour 1.
    const auto menu = JobActions::list({"a", "b", "c", "kept"}, jobs, true, everyFileExists);
    const auto& move = actionOf(menu, Command::moveOriginals);
    EXPECT_EQ(move.title, "Move 3 Originals to Recently Deleted\u2026");
    EXPECT_EQ(move.ids, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(actionOf(menu, Command::previewResult).previewJob, "a");
    // The existence check says yes to every path, so the entry is missing for another reason: the
    // only output path set among the selected jobs is that of "kept", and "later" has since
    // written there.
    for (const auto& action : menu) EXPECT_NE(action.command, Command::showResults);

    // A file that is gone counts as no file.
    const auto missing = JobActions::list({"later"}, jobs, false, [](const std::string&) { return false; });
    for (const auto& action : missing) EXPECT_NE(action.command, Command::openResults);
}

TEST(JobActionLists, CopyTitlesOnlyAfterARecordedFailureToAnotherAsset) {
    auto failedCopy = test::deletableJob("x", [](EncodeJob& j) { j.result.fieldsCopied = false; });
    auto noRecord = test::deletableJob("y");
    // This job has the same recorded failure as "x", but its imported identifier equals its own
    // source, so there is no separate asset to copy titles to. Reading the source inside the
    // callback needs it to be set before the callback runs.
    auto sameAsset = test::deletableJob("z", [](EncodeJob& j) {
        j.result.fieldsCopied = false;
        j.result.importedAssetIdentifier = j.source.value;
    });
    const std::vector<EncodeJob> jobs{failedCopy, noRecord, sameAsset};
    auto has = [&](const std::set<std::string>& ids) {
        for (const auto& action : JobActions::list(ids, jobs, false, everyFileExists))
            if (action.command == Command::copyTitles) return true;
        return false;
    };
    EXPECT_TRUE(has({"x"}));
    EXPECT_FALSE(has({"y"}));
    EXPECT_FALSE(has({"z"}));
}

TEST(JobActionLists, PerformingHandsTheCapturedIdsAndPathsOn) {
    const auto done = test::deletableJob("d", [](EncodeJob& j) { j.result.outputPath = "/out/d.mov"; });
    // The callbacks hold these locals by reference, so they must be declared before the services
    // and stay alive while actions are performed.
    std::vector<std::string> shown, opened;
    std::string previewed;
    JobActions::Services services;
    services.showFiles = [&](const std::vector<std::string>& paths) { shown = paths; };
    services.openFiles = [&](const std::vector<std::string>& paths) { opened = paths; };
    // Only the id is copied out, since the job is passed by reference and belongs to a temporary
    // list that ends with the perform call.
    services.preview = [&](const EncodeJob& job) { previewed = job.id; };
    const auto menu = JobActions::list({"d"}, {done}, false, everyFileExists);
    // Compress Again and Remove are left out because no queue is passed here.
    for (const auto& action : menu)
        if (action.command != Command::compressAgain && action.command != Command::remove)
            JobActions::perform(action, {done}, services); // no queue: only the services run
    EXPECT_EQ(shown, std::vector<std::string>{"/out/d.mov"});
    EXPECT_EQ(opened, std::vector<std::string>{"/out/d.mov"});
    EXPECT_EQ(previewed, "d");
}

} // namespace
} // namespace shrinkwell
