#pragma once
// One job screen's list over the queue: the jobs of one scope in the screen's order, kept current
// from the queue's change sets. A progress tick or a changed job updates its row alone, jobs added at
// the end of the queue join the end of the Queue list, a job whose status takes it into or out of
// the list comes or goes as one row in its sorted place, and a job removed from the queue goes as
// one row while the others only follow their places; only jobs moved in the queue or many at once
// rebuild the list. What the screens say of the whole list after every change
// (how many photos, originals that may leave, jobs to retry) is counted as rows come, go and change.
#include "appmodel/collection/RowStep.h"
#include "appmodel/jobs/JobsModel.h"
#include "runtime/Signal.h"

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class JobList {
public:
    // Queue: pending, running and cancelled jobs in queue order. The others: one status, newest
    // finished first.
    using Scope = JobsModel::Scope;

    JobList(JobsModel& model, Scope scope);
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    Scope scope() const { return scope_; }
    JobsModel& model() const { return model_; }
    int count() const { return static_cast<int>(positions_.size()); }
    const std::string& id(int row) const { return job(row).id; }
    // The row of the job; -1 when it is not listed.
    int rowOf(const std::string& id) const;
    const EncodeJob& job(int row) const { return model_.jobs()[positions_[static_cast<std::size_t>(row)]]; }
    std::vector<EncodeJob> jobs() const;
    bool contains(const std::string& id) const { return rowOf(id) >= 0; }
    bool belongs(const EncodeJob& job) const;

    // Counted with each change, so asking walks no rows.
    int photoCount() const { return photos_; } // photos and Live Photos; the others are videos
    int retryableCount() const { return retryable_; } // JobFooter::isRetryable
    // The listed jobs whose originals may leave the library (EncodeJob::canDeleteOriginal): all of
    // them with an empty selection, else the selected ones.
    int deletableOriginals(const std::set<std::string>& selection) const;

    // Other rows than before: jobs came, went or moved, or changed into or out of this list.
    Signal<> rearranged;
    // Rows added after the last ones (first row, count); the others stayed as they were.
    Signal<int, int> rowsAppended;
    // One row comes or goes: `stepping` while the list still holds the rows as they were, `stepped`
    // once it holds them as they are.
    Signal<const RowStep&> stepping;
    Signal<const RowStep&> stepped;
    // The same rows, these ones with new content.
    Signal<const std::vector<int>&> rowsUpdated;

    // More rows than this coming or going in one change rebuild the list: each step shifts the rows
    // after it.
    static constexpr std::size_t stepLimit = 64;

private:
    // The order a row is held in: newest finished first (unfinished as the oldest), ties in queue
    // order; the Queue list holds every row under one key and so keeps queue order.
    using Key = std::int64_t;
    Key keyOf(const EncodeJob& job) const;
    // What a queue position's row is held as: its key and what the counts above count it for.
    struct Held {
        Key key = 0;
        bool listed = false;
        bool photo = false;
        bool retryable = false;
        bool deletable = false;
    };
    Held heldOf(const EncodeJob& job) const;
    // Holds the row of `position` as `held` (unlisted when not `held.listed`), the counts following.
    void hold(std::size_t position, Held held);
    bool before(std::size_t a, std::size_t b) const;
    // Where the job at queue position `position` goes among the rows held now.
    int placeOf(std::size_t position) const;
    // The row holding queue position `position`; -1 when none does.
    int rowAt(std::size_t position) const;

    void apply(const JobListChange& change);
    // The jobs about to leave the queue, while it still holds them.
    struct Leaving {
        std::vector<std::size_t> places; // ascending
        bool known = false;              // every one of them was in the list
        bool atOnce = false;             // more of their rows than single steps take
        std::uint64_t fingerprint = 0;   // of their rows still held
    };
    // Takes out their rows one by one, unless they go at once: the ids, and the place of each, ascending.
    void leave(const std::vector<std::string>& ids, const std::vector<std::size_t>& places);
    // Once they left: the rows that go at once go, and the places after theirs move down, as the
    // queue's did.
    void closeGaps(const Leaving& leaving);
    // The jobs added at the end of the queue as the only change besides jobs changed in place; the
    // Queue list appends them.
    bool appendedAtEnd(const std::vector<std::string>& inserted) const;
    void append(std::size_t from);
    // The steps of jobs added, changed into, out of or within this list; false when there are too
    // many, with nothing done.
    bool step(const std::vector<std::size_t>& candidates);
    void insertRow(std::size_t position, Held held);
    void removeRow(int row);
    void rebuild();
    void rebuildAndAnnounce(const JobListChange& change);
    void announceUpdated(const JobListChange& change);

    JobsModel& model_;
    Scope scope_;
    // Deques: a list of hundreds of thousands that grows by a slice never moves all of it at once.
    std::deque<std::size_t> positions_;     // each row's place in the queue's list
    std::deque<Held> heldAs_;               // by queue position: what its row is held as
    int photos_ = 0, retryable_ = 0, deletable_ = 0;
    std::uint64_t fingerprint_ = 0;          // the sum of the listed ids' hashes: membership without a copy of them
    Leaving leaving_;
    Connection connection_, leavingConnection_;
};

} // namespace shrinkwell
