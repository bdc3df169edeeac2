// The running totals of a run's progress against a full recount, after every step of each sequence.
#include "queue/SessionProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <variant>

using namespace shrinkwell;

namespace {

struct Join {
    std::string id;
};
struct Set {
    std::string id;
    JobStatus status;
    double progress = 0;
};
struct Remove {
    std::string id;
};
struct Clear {};
using Step = std::variant<Join, Set, Remove, Clear>;

// The list walk the totals replace.
double recount(const std::vector<EncodeJob>& jobs, const std::set<std::string>& members) {
    double total = 0, done = 0;
    for (const auto& job : jobs) {
        if (!members.count(job.id) || job.run.status == JobStatus::cancelled || job.run.status == JobStatus::skipped)
            continue;
        const double weight = double(job.snapshot.sizeBytes);
        total += weight;
        if (job.run.status == JobStatus::completed || job.run.status == JobStatus::failed) done += weight;
        else if (job.run.status == JobStatus::running) done += job.run.progress * weight;
    }
    return total < 1 ? 0 : std::min(done / total, 1.0);
}

} // namespace

TEST(SessionProgress, RunningTotalsEqualARecountAfterEveryStep) {
    const JobStatus pending = JobStatus::pending, running = JobStatus::running, completed = JobStatus::completed,
                    failed = JobStatus::failed, cancelled = JobStatus::cancelled, skipped = JobStatus::skipped;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"a run to its end", {Join{"a"}, Join{"b"}, Set{"a", running}, Set{"a", running, 0.3}, Set{"a", running, 0.9},
                              Set{"a", completed}, Set{"b", running, 0.5}, Set{"b", failed}}},
        {"cancelled and kept jobs weigh nothing", {Join{"a"}, Join{"b"}, Join{"c"}, Set{"b", cancelled},
                                                   Set{"c", running, 0.4}, Set{"c", skipped}, Set{"a", completed}}},
        {"changes of jobs outside the run count not", {Join{"a"}, Set{"x", completed}, Set{"y", running, 0.7},
                                                       Set{"a", running, 0.2}}},
        {"a running job removed takes its share away", {Join{"a"}, Join{"b"}, Set{"a", running, 0.6}, Remove{"a"},
                                                        Set{"b", running, 0.1}, Remove{"b"}, Remove{"x"}}},
        {"joining twice counts once; a retry counts again", {Join{"a"}, Join{"a"}, Set{"a", failed}, Set{"a", pending},
                                                             Join{"a"}, Set{"a", running, 0.5}}},
        {"a job that ran before joins with its state", {Set{"a", running, 0.25}, Join{"a"}, Join{"b"}, Set{"b", completed}}},
        {"a new run starts from nothing", {Join{"a"}, Set{"a", completed}, Clear{}, Join{"b"}, Set{"a", failed},
                                           Set{"b", running, 0.5}}},
        {"four at once", {Join{"a"}, Join{"b"}, Join{"c"}, Join{"d"}, Set{"a", running, 0.1}, Set{"b", running, 0.2},
                          Set{"c", running, 0.3}, Set{"d", running, 0.4}, Set{"b", completed}, Set{"c", running, 0.35},
                          Remove{"d"}, Set{"a", cancelled}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionProgress session;
        std::vector<EncodeJob> jobs;
        std::set<std::string> members;
        auto job = [&](const std::string& id) -> EncodeJob& {
            auto at = std::find_if(jobs.begin(), jobs.end(), [&](const EncodeJob& j) { return j.id == id; });
            if (at != jobs.end()) return *at;
            EncodeJob& added = jobs.emplace_back();
            added.id = id;
            added.snapshot.sizeBytes = 100 + 37 * std::int64_t(jobs.size());
            return added;
        };
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            std::visit([&](const auto& step) {
                using T = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<T, Join>) {
                    session.join(job(step.id));
                    members.insert(step.id);
                } else if constexpr (std::is_same_v<T, Set>) {
                    EncodeJob& changed = job(step.id);
                    changed.run.status = step.status;
                    changed.run.progress = step.progress;
                    session.changed(changed);
                } else if constexpr (std::is_same_v<T, Remove>) {
                    std::erase_if(jobs, [&](const EncodeJob& j) { return j.id == step.id; });
                    members.erase(step.id);
                    session.removed(step.id);
                } else {
                    session.clear();
                    members.clear();
                }
            }, c.steps[i]);
            EXPECT_NEAR(session.fraction(), recount(jobs, members), 1e-12) << "after step " << i;
        }
    }
}
