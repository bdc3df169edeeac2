#pragma once
// The done fraction of a run, weighted by source size, kept as running totals so that a change of
// one job costs one lookup however long the list is, and a run begins without a walk of the list.
#include "model/jobs/EncodeJob.h"
#include "runtime/ShardedMap.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace shrinkwell {

// Bytes of each kind of work (MediaKind's order: videos, photos, Live Photos). A byte of a video, of a
// photo and of a Live Photo take very different times, so a run's remaining time is told by kind.
using KindBytes = std::array<std::int64_t, 3>;
// The kind a job's bytes count under: its own, else what its source holds.
std::size_t workKind(const EncodeJob& job);

// A member counts with its source size unless it was cancelled or kept as it is; a completed or
// failed member counts as done, a running one by its progress. Members that leave the list count
// no more.
//
// Pending jobs are members as a whole, by the sum of their sizes the caller keeps: only the pending
// jobs that wait outside the run (those that turned pending while it took no jobs) and the members
// that left the pending state have entries of their own.
class SessionProgress {
public:
    // A new run begins with every pending job as its members; `pendingBytes` is their source size in
    // all, by kind. The members of the last run leave it.
    void begin(const KindBytes& pendingBytes);
    // Every pending job joins the run (a paused run resumes); `pendingBytes` as for begin.
    void joinPending(const KindBytes& pendingBytes);
    // `job` joins the run once it has begun; a member already is one.
    void join(const EncodeJob& job);
    // `job` joined the list; with `joining` it joins the run, else a pending job waits outside it
    // until the next joinPending.
    void added(const EncodeJob& job, bool joining);
    // A job changed in place from status `before`. A job that turns pending again stays a member,
    // and joins with `joining`.
    void changed(const EncodeJob& job, JobStatus before, bool joining);
    // A job left the list.
    void removed(const EncodeJob& job);
    double fraction() const;
    // The members' bytes of one kind: finished (completed or failed), and not yet done (a running
    // member's by its progress).
    std::int64_t doneBytes(std::size_t kind) const { return done_[kind]; }
    double remainingBytes(std::size_t kind) const;

private:
    struct Share {
        std::int64_t total = 0;
        std::int64_t done = 0;      // completed or failed
        double runningDone = 0;     // running: progress × size
        std::size_t kind = 0;       // workKind
        bool operator==(const Share&) const = default;
    };
    struct Running {
        std::size_t kind = 0;
        double done = 0;
    };
    static Share shareOf(const EncodeJob& job);
    void add(const std::string& id, const Share& share, int sign);
    // Takes the job, as it was with `status`, out of the figures; whether it was a member.
    bool leave(const EncodeJob& job, JobStatus status);
    // Puts the job back, a member or not.
    void enter(const EncodeJob& job, bool member);

    // Members that are not pending, each with the run it belongs to: entries of an earlier run are
    // stale and count as absent, so a new run begins without a pass over them. Both maps may hold
    // every job of a long list, and grow a job at a time as a request joins it: sharded, so that
    // growing never relinks them all in one turn.
    struct Member {
        Share share;
        std::uint64_t run = 0;
    };
    ShardedMap<std::string, Member> members_;
    // Pending jobs outside the run, each with the joinPending it came after; older entries are stale.
    ShardedMap<std::string, std::uint64_t> outside_;
    std::uint64_t run_ = 0;   // runs begun; none: no job is a member
    std::uint64_t round_ = 0; // joinPending calls
    KindBytes pendingBytes_{}; // the pending members' sizes
    KindBytes total_{};        // of the other members
    KindBytes done_{};
    // Only the running members carry a fraction; sums of fractions would drift, so they are added
    // up when asked (a run has a handful).
    std::unordered_map<std::string, Running> running_;
};

} // namespace shrinkwell
