/*
 * Drives OriginalsMove through replaceable steps and checks which originals it moves and what it
 * asks first. A request picks the eligible jobs, asks through a plain confirmation or, if copies
 * are missing, through a sheet, and then hands the ids to the move step. From there the flow stays
 * busy until the Done callback is called. MoveRecorder supplies the steps, so a test sets the
 * answers beforehand and reads the calls afterwards.
 */
#include "JobsTestSupport.h"

#include "appmodel/jobs/OriginalsMove.h"

#include <gtest/gtest.h>

namespace shrinkwell {
namespace {

// Records what the flow asked and moved; the move's completion is held until the test ends it.
struct MoveRecorder {
    std::set<std::string> missing;
    // The sheet's answer: nullopt gives up the whole move, false moves just the jobs whose copy
    // was found, and true also moves those without one.
    std::optional<bool> missingChoice;
    bool confirms = true;
    int confirmations = 0, sheets = 0;
    std::vector<std::pair<std::set<std::string>, std::set<std::string>>> moves;
    OriginalsMove::Done pending;
    std::vector<std::string> alerts;

    // The steps capture this, so the recorder must stay in place and outlive the flow; the tests
    // declare it first.
    OriginalsMove::Steps steps() {
        OriginalsMove::Steps s;
        s.withoutCopy = [this](const std::vector<EncodeJob>& jobs) {
            std::vector<EncodeJob> gone;
            for (const auto& job : jobs)
                if (missing.count(job.id)) gone.push_back(job);
            return gone;
        };
        // The comma operator counts the call and then returns the prepared answer.
        s.confirm = [this](const std::set<std::string>&) { return ++confirmations, confirms; };
        s.askMissingCopies = [this](const CompletedTexts::MissingCopies&) { return ++sheets, missingChoice; };
        s.move = [this](const std::set<std::string>& ids, const std::set<std::string>& without, OriginalsMove::Done done) {
            moves.emplace_back(ids, without);
            // Done is kept and not called, which leaves the flow in its moving state until a test
            // calls pending.
            pending = std::move(done);
        };
        s.alert = [this](const std::string& text) { alerts.push_back(text); };
        return s;
    }
};

const std::vector<EncodeJob>& jobs() {
    static const std::vector<EncodeJob> list{test::deletableJob("a"), test::deletableJob("b"), test::job("f", JobStatus::failed)};
    return list;
}

TEST(OriginalsMoves, OneMoveAtATimeFromEveryEntry) {
    MoveRecorder r;
    OriginalsMove flow(r.steps());
    flow.request(jobs(), {"a", "f"});
    ASSERT_EQ(r.moves.size(), 1u);
    EXPECT_EQ(r.moves[0].first, std::set<std::string>{"a"}); // the failed job has no original to move
    EXPECT_TRUE(flow.isMoving());
    // A second request while the first runs (a context menu, say) starts nothing.
    flow.request(jobs(), {"a", "b"});
    EXPECT_EQ(r.moves.size(), 1u);
    // Ending the move with a text does two things: the flow becomes free for the next request, and
    // the text reaches the alert step.
    r.pending(std::string("The original changed."));
    EXPECT_FALSE(flow.isMoving());
    EXPECT_EQ(r.alerts, std::vector<std::string>{"The original changed."});
    flow.request(jobs(), {"b"});
    EXPECT_EQ(r.moves.size(), 2u);
}

TEST(OriginalsMoves, ConfirmationAndMissingCopiesDecideWhatMoves) {
    {
        MoveRecorder r;
        r.confirms = false;
        OriginalsMove flow(r.steps());
        flow.request(jobs(), {"a", "b"});
        EXPECT_EQ(r.confirmations, 1);
        EXPECT_TRUE(r.moves.empty());
    }
    const struct {
        std::optional<bool> choice;
        std::set<std::string> moved, without;
    } cases[] = {
        {std::nullopt, {}, {}},
        {false, {"a"}, {}},
        {true, {"a", "b"}, {"b"}},
    };
    // The copy of b is missing in each case, so the sheet appears once and its answer decides: no
    // move, a alone, or both with b listed as lacking a copy.
    for (const auto& c : cases) {
        MoveRecorder r;
        r.missing = {"b"};
        r.missingChoice = c.choice;
        OriginalsMove flow(r.steps());
        flow.request(jobs(), {"a", "b"});
        EXPECT_EQ(r.sheets, 1);
        EXPECT_EQ(r.confirmations, 0); // the sheet was the question
        if (c.moved.empty()) {
            EXPECT_TRUE(r.moves.empty());
            continue;
        }
        ASSERT_EQ(r.moves.size(), 1u);
        EXPECT_EQ(r.moves[0].first, c.moved);
        // The second set names those moved ids that have no copy, so the move step can tell them
        // apart.
        EXPECT_EQ(r.moves[0].second, c.without);
    }
}

} // namespace
} // namespace shrinkwell
