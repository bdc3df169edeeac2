/*
 * Keeps the byte sums of a run current as single jobs change, so that the fraction needs only
 * these sums and the few running members. A change passes through leave, which takes the old share
 * out, and enter, which puts the new one in, or swaps the share in place when neither status is
 * pending. Entries carry the run or round they were made in, so raising run_ or round_ makes older
 * ones stale at once.
 */
#include "queue/SessionProgress.h"

#include <algorithm>

namespace shrinkwell {

std::size_t workKind(const EncodeJob& job) {
    return static_cast<std::size_t>(job.kind.value_or(job.source.isPhotos() ? MediaKind::photo : MediaKind::video));
}

void SessionProgress::begin(const KindBytes& pendingBytes) {
    ++run_;
    running_.clear();
    total_.fill(0);
    done_.fill(0);
    joinPending(pendingBytes);
}

void SessionProgress::joinPending(const KindBytes& pendingBytes) {
    run_ = std::max<std::uint64_t>(run_, 1); // the first run begins here when none did
    // Makes every entry of outside_ stale, as the caller's sum already includes those jobs.
    ++round_;
    pendingBytes_ = pendingBytes;
}

SessionProgress::Share SessionProgress::shareOf(const EncodeJob& job) {
    const JobStatus status = job.run.status;
    // The empty share is still stored in members_, so a cancelled job that turns pending again is
    // still a member.
    if (status == JobStatus::cancelled || status == JobStatus::skipped) return {};
    const std::int64_t size = job.snapshot.sizeBytes;
    Share share{.total = size, .kind = workKind(job)};
    if (status == JobStatus::completed || status == JobStatus::failed) share.done = size;
    else if (status == JobStatus::running) share.runningDone = job.run.progress * double(size);
    return share;
}

void SessionProgress::add(const std::string& id, const Share& share, int sign) {
    total_[share.kind] += sign * share.total;
    done_[share.kind] += sign * share.done;
    if (sign < 0) running_.erase(id);
    else if (share.runningDone != 0) running_[id] = Running{share.kind, share.runningDone};
}

bool SessionProgress::leave(const EncodeJob& job, JobStatus status) {
    if (status == JobStatus::pending) {
        const std::uint64_t* round = outside_.find(job.id);
        const bool outside = round && *round == round_;
        if (round) outside_.erase(job.id);
        if (outside || run_ == 0) return false;
        pendingBytes_[workKind(job)] -= job.snapshot.sizeBytes;
        return true;
    }
    const Member* found = members_.find(job.id);
    if (!found) return false;
    const bool member = found->run == run_;
    // The stored share goes out, not a new one: the job has already changed, and another amount
    // would leave the sums off.
    if (member) add(job.id, found->share, -1);
    members_.erase(job.id);
    return member;
}

void SessionProgress::enter(const EncodeJob& job, bool member) {
    // Before the first run nothing is counted, since begin or joinPending brings the pending sum
    // whole.
    member = member && run_ > 0;
    if (job.run.status == JobStatus::pending) {
        if (member) pendingBytes_[workKind(job)] += job.snapshot.sizeBytes;
        else if (run_ > 0) outside_[job.id] = round_;
    } else if (member) {
        const Share share = shareOf(job);
        members_.insert_or_assign(job.id, Member{share, run_});
        add(job.id, share, +1);
    }
}

void SessionProgress::join(const EncodeJob& job) {
    // Leaving first keeps a job that is already a member from counting twice.
    leave(job, job.run.status);
    enter(job, true);
}

void SessionProgress::added(const EncodeJob& job, bool joining) { enter(job, joining); }

void SessionProgress::changed(const EncodeJob& job, JobStatus before, bool joining) {
    const JobStatus status = job.run.status;
    if (before == JobStatus::pending && status == JobStatus::pending) return; // a pending share never changes
    if (before != JobStatus::pending && status != JobStatus::pending) {
        // The common change (a running job's progress, its end): one lookup, no churn when equal.
        Member* member = members_.find(job.id);
        if (!member || member->run != run_) return;
        const Share share = shareOf(job);
        if (share == member->share) return;
        // The old share must go first, as taking it out also erases the job's running_ entry.
        add(job.id, member->share, -1);
        member->share = share;
        add(job.id, share, +1);
        return;
    }
    // Into or out of the pending state.
    const bool member = leave(job, before);
    // A job outside the run that starts stays outside; `joining` lets in only one that turns
    // pending.
    enter(job, member || (joining && status == JobStatus::pending));
}

void SessionProgress::removed(const EncodeJob& job) { leave(job, job.run.status); }

double SessionProgress::fraction() const {
    std::int64_t total = 0;
    double done = 0;
    for (std::size_t kind = 0; kind < total_.size(); ++kind) {
        total += total_[kind] + pendingBytes_[kind];
        done += double(done_[kind]);
    }
    // Avoids dividing by zero when the run is empty or all its members were cancelled or skipped.
    if (total < 1) return 0;
    for (const auto& [id, part] : running_) done += part.done;
    return std::min(done / double(total), 1.0);
}

double SessionProgress::remainingBytes(std::size_t kind) const {
    double left = double(total_[kind] + pendingBytes_[kind] - done_[kind]);
    for (const auto& [id, part] : running_)
        if (part.kind == kind) left -= part.done;
    return std::max(left, 0.0);
}

} // namespace shrinkwell
