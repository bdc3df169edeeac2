// The running totals of a run's progress against a full recount of its members, after every step of
// each sequence. The recount keeps the members as a plain set; the totals never list the pending ones.
#include "queue/SessionProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <variant>

using namespace shrinkwell;

namespace {

// A run begins (every pending job joins, the last run's members leave).
struct Begin {};
// A paused or ended run takes jobs again: every pending job joins.
struct Resume {};
// The run takes no jobs (paused or ended); its members stay.
struct Pause {};
// A pending job joins the list.
struct Add {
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
// A job running from before joins the run as it begins.
struct Join {
    std::string id;
};
using Step = std::variant<Begin, Resume, Pause, Add, Set, Remove, Join>;

// The queue as the session hears it, with the membership rules spelled out on a plain set.
class QueueModel {
public:
    // Overload resolution picks the take() for the step's type, so a new alternative in Step does
    // not compile until it has its own overload.
    void apply(const Step& step) {
        std::visit([&](const auto& s) { take(s); }, step);
    }

    // Each member weighs its source size. Finished and failed jobs count in full, running ones by
    // their progress, pending ones only in the total, and cancelled or skipped ones in neither
    // sum. With a = 3689 and b = 3726 bytes, a running at 0.3 gives 1106.7 / 7415, about 0.149.
    double recount() const {
        double total = 0, done = 0;
        for (const auto& job : jobs_) {
            const JobStatus status = job.run.status;
            if (!members_.count(job.id) || status == JobStatus::cancelled || status == JobStatus::skipped) continue;
            const double weight = double(job.snapshot.sizeBytes);
            total += weight;
            if (status == JobStatus::completed || status == JobStatus::failed) done += weight;
            else if (status == JobStatus::running) done += job.run.progress * weight;
        }
        // A run without weighing members reports 0 instead of dividing by zero, for example once
        // its last job has been removed.
        return total < 1 ? 0 : std::min(done / total, 1.0);
    }

    // What the members of one kind have still to do.
    double remainingBytes(std::size_t kind) const {
        // Only pending and running members add here; a job with any other status has no work left,
        // whether it succeeded or not.
        double left = 0;
        for (const auto& job : jobs_) {
            const JobStatus status = job.run.status;
            if (!members_.count(job.id) || workKind(job) != kind) continue;
            if (status == JobStatus::pending) left += double(job.snapshot.sizeBytes);
            else if (status == JobStatus::running) left += (1 - job.run.progress) * double(job.snapshot.sizeBytes);
        }
        return left;
    }

    // The byte sums reach thousands and gather rounding from the running shares, so they get a
    // wider tolerance than the fraction, which stays between 0 and 1.
    void expectTotalsEqualARecount(std::size_t step) const {
        EXPECT_NEAR(session.fraction(), recount(), 1e-12) << "after step " << step;
        for (std::size_t kind = 0; kind < 3; ++kind)
            EXPECT_NEAR(session.remainingBytes(kind), remainingBytes(kind), 1e-6) << "kind " << kind << " after step " << step;
    }

    SessionProgress session;
    std::vector<EncodeJob> jobs_;

private:
    // Counts the pending jobs outside the run too, because both callers have just made all of them
    // members.
    KindBytes pendingBytes() const {
        KindBytes bytes{};
        for (const auto& job : jobs_)
            if (job.run.status == JobStatus::pending) bytes[workKind(job)] += job.snapshot.sizeBytes;
        return bytes;
    }
    void joinPending() {
        for (const auto& job : jobs_)
            if (job.run.status == JobStatus::pending) members_.insert(job.id);
    }
    EncodeJob* find(const std::string& id) {
        auto at = std::find_if(jobs_.begin(), jobs_.end(), [&](const EncodeJob& j) { return j.id == id; });
        return at == jobs_.end() ? nullptr : &*at;
    }

    // The old members go before the pending jobs join, so jobs that finished earlier drop out.
    // Jobs still running are left out as well until a Join step names them. The session receives
    // only byte sums per kind, not ids.
    void take(const Begin&) {
        members_.clear();
        joinPending();
        active_ = true;
        session.begin(pendingBytes());
    }
    // Members stay, and a pending job that already belonged to the run is counted once, since the
    // set ignores the second insert. The session is given the bytes of all pending jobs, such
    // members included, so it must not add them on top of what it holds.
    void take(const Resume&) {
        joinPending();
        active_ = true;
        session.joinPending(pendingBytes());
    }
    // The session has no call for this. It learns of the pause from the active flag passed with
    // later additions and changes.
    void take(const Pause&) { active_ = false; }
    void take(const Add& step) {
        // Adding an id that is already listed does nothing, which lets the random test use Add as
        // its fallback step.
        if (find(step.id)) return;
        EncodeJob& job = jobs_.emplace_back();
        job.id = step.id;
        // The id's last character sets the size, so different letters weigh differently and a
        // mix-up between two jobs shows in the sums: a is 100 + 37 * 97 = 3689, b is 3726.
        job.snapshot.sizeBytes = 100 + 37 * std::int64_t(step.id.back());
        job.kind = MediaKind(step.id.back() % 3); // videos, photos and Live Photos side by side
        if (active_) members_.insert(job.id);
        session.added(job, active_);
    }
    void take(const Set& step) {
        EncodeJob* job = find(step.id);
        if (!job) return;
        // Read before the overwrite, because the session needs the status the job is leaving. The
        // old progress is not handed over, so the session must itself know how much a running job
        // had contributed.
        const JobStatus before = job->run.status;
        job->run.status = step.status;
        job->run.progress = step.progress;
        // A retry joins only while the run takes jobs. During a pause a former member is still in
        // the set and counts as pending again, while an outsider waits for the next Begin or
        // Resume.
        if (step.status == JobStatus::pending && before != JobStatus::pending && active_) members_.insert(job->id);
        session.changed(*job, before, active_);
    }
    void take(const Remove& step) {
        EncodeJob* job = find(step.id);
        if (!job) return;
        // Must come before the erase below, which would leave the job pointer aimed at another job
        // or past the end.
        session.removed(*job);
        // Without this, a job added again under the same id during a pause would still pass for a
        // member.
        members_.erase(step.id);
        std::erase_if(jobs_, [&](const EncodeJob& j) { return j.id == step.id; });
    }
    void take(const Join& step) {
        EncodeJob* job = find(step.id);
        if (!job) return;
        // Joining twice changes nothing in the set, so the session must ignore a repeated join
        // too; one case below sends Join{"a"} twice.
        members_.insert(job->id);
        session.join(*job);
    }

    // Ids of the jobs that belong to the current or last run, whatever their status. Pausing
    // leaves them in place; only a removal or the next Begin takes them out.
    std::set<std::string> members_;
    bool active_ = false;
};

const JobStatus pending = JobStatus::pending, running = JobStatus::running, completed = JobStatus::completed,
                failed = JobStatus::failed, cancelled = JobStatus::cancelled, skipped = JobStatus::skipped;

} // namespace

TEST(SessionProgress, RunningTotalsEqualARecountAfterEveryStep) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Two cases in figures. In the ended run, a done and b cancelled give 1; the retry of b, still
    // a member, lowers that to 3689 / 7415, about 0.497, while c stays outside until the next
    // Begin. In the case of the job running from before, Begin takes in b alone and the figure is
    // 0; Join{"a"} then brings 0.25 * 3689 of 7415, about 0.124.
    const std::vector<Case> cases = {
        {"a run to its end", {Add{"a"}, Add{"b"}, Begin{}, Set{"a", running}, Set{"a", running, 0.3},
                              Set{"a", running, 0.9}, Set{"a", completed}, Set{"b", running, 0.5}, Set{"b", failed},
                              Pause{}}},
        {"nothing counts before the first run", {Add{"a"}, Set{"a", running, 0.5}, Set{"a", completed}, Add{"b"},
                                                 Remove{"b"}}},
        {"cancelled and kept jobs weigh nothing", {Add{"a"}, Add{"b"}, Add{"c"}, Begin{}, Set{"b", cancelled},
                                                   Set{"c", running, 0.4}, Set{"c", skipped}, Set{"a", completed}}},
        {"jobs finished before the run count not", {Add{"x"}, Add{"y"}, Add{"a"}, Set{"x", completed}, Set{"y", failed},
                                                    Begin{}, Set{"a", running, 0.2}, Set{"x", cancelled}}},
        {"jobs added while the run goes on join it", {Add{"a"}, Begin{}, Set{"a", running, 0.5}, Add{"b"}, Add{"c"},
                                                      Set{"a", completed}, Set{"b", running, 0.5}}},
        {"removed jobs take their share away", {Add{"a"}, Add{"b"}, Add{"c"}, Begin{}, Set{"a", running, 0.6},
                                                Remove{"a"}, Remove{"c"}, Set{"b", running, 0.1}, Remove{"b"}}},
        {"a retry counts again, and joins a running run", {Add{"a"}, Add{"x"}, Set{"x", failed}, Begin{},
                                                           Set{"a", failed}, Set{"a", pending}, Set{"x", pending},
                                                           Set{"x", running, 0.5}, Set{"a", cancelled}}},
        {"a paused run's retried member stays; an outsider waits", {Add{"a"}, Add{"x"}, Set{"x", failed}, Begin{},
                                                                    Set{"a", failed}, Pause{}, Set{"a", pending},
                                                                    Set{"x", pending}, Set{"x", cancelled},
                                                                    Set{"x", pending}, Remove{"x"}}},
        {"jobs added while paused join when the run resumes", {Add{"a"}, Begin{}, Set{"a", running, 0.5}, Pause{},
                                                               Add{"b"}, Add{"c"}, Set{"c", cancelled}, Remove{"b"},
                                                               Add{"d"}, Set{"a", completed}, Resume{},
                                                               Set{"d", running, 0.25}, Set{"c", pending}}},
        {"an ended run keeps its figure; the next begins afresh", {Add{"a"}, Add{"b"}, Begin{}, Set{"a", completed},
                                                                   Set{"b", cancelled}, Pause{}, Add{"c"},
                                                                   Set{"b", pending}, Begin{}, Set{"a", failed},
                                                                   Set{"b", running, 0.5}, Set{"a", pending},
                                                                   Set{"c", completed}}},
        {"a job running from before joins with its state", {Add{"a"}, Add{"b"}, Set{"a", running, 0.25}, Begin{},
                                                            Join{"a"}, Join{"a"}, Set{"b", completed},
                                                            Set{"a", completed}}},
        {"four at once", {Add{"a"}, Add{"b"}, Add{"c"}, Add{"d"}, Begin{}, Set{"a", running, 0.1},
                          Set{"b", running, 0.2}, Set{"c", running, 0.3}, Set{"d", running, 0.4}, Set{"b", completed},
                          Set{"c", running, 0.35}, Remove{"d"}, Set{"a", cancelled}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueModel run;
        // Checking after every step, not just at the end, catches errors that a later step would
        // cancel out, and the index points at the step that went wrong.
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            run.apply(c.steps[i]);
            run.expectTotalsEqualARecount(i);
        }
    }
}

// Every event in every order the queue may send them: a job only starts while the run takes jobs,
// and a job that ran before joins as a run begins.
TEST(SessionProgress, RunningTotalsEqualARecountThroughRandomRuns) {
    const std::vector<JobStatus> ends = {completed, failed, cancelled, skipped};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Gives 0 to n - 1. The engine's sequence is fixed by the standard, so a failing seed
        // replays the same steps.
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        QueueModel run;
        bool active = false;
        // Stops at the first mismatch. HasFailure looks at the whole test, so the remaining seeds
        // then run no steps either.
        for (int i = 0; i < 300 && !::testing::Test::HasFailure(); ++i) {
            const std::string id(1, char('a' + pick(12)));
            // Points into the model's vector and is valid only until apply() runs, which may move
            // or erase jobs.
            const EncodeJob* job = nullptr;
            for (const auto& j : run.jobs_)
                if (j.id == id) job = &j;
            // Stays in force for draws 5 to 8 and when a status change finds no job, so the list
            // keeps filling up again after removals.
            Step step = Add{id};
            switch (pick(9)) {
            case 0: step = active ? Step{Pause{}} : pick(2) ? Step{Begin{}} : Step{Resume{}}; break;
            case 1: step = Remove{id}; break;
            case 2: case 3: case 4:
                if (!job) break;
                // A job starts only during an active run, but one already running may still
                // advance or end during a pause, and a waiting job can then only be cancelled.
                if (job->run.status == pending && active) step = Set{id, running, pick(10) / 10.0};
                else if (job->run.status == running) step = pick(2) ? Set{id, running, pick(10) / 10.0} : Set{id, ends[pick(4)]};
                else if (job->run.status == pending) step = Set{id, cancelled};
                else step = Set{id, pending}; // a retry
                break;
            default: break;
            }
            // Mirrors the model's private flag and has to change with the step, or later draws
            // would start jobs in a paused run.
            if (std::holds_alternative<Begin>(step) || std::holds_alternative<Resume>(step)) active = true;
            if (std::holds_alternative<Pause>(step)) active = false;
            run.apply(step);
            // Begin has just emptied the set, so jobs still running must be joined before the
            // check. Resume needs no such step: jobs start only as members here, and a pause does
            // not remove them.
            if (std::holds_alternative<Begin>(step))
                for (const auto& j : std::vector<EncodeJob>(run.jobs_))
                    if (j.run.status == running) run.apply(Join{j.id});
            run.expectTotalsEqualARecount(i);
        }
    }
}
