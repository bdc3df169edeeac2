#include "queue/SessionProgress.h"

#include <algorithm>

namespace shrinkwell {

void SessionProgress::clear() {
    members_.clear();
    running_.clear();
    total_ = done_ = 0;
}

SessionProgress::Share SessionProgress::shareOf(const EncodeJob& job) {
    const JobStatus status = job.run.status;
    if (status == JobStatus::cancelled || status == JobStatus::skipped) return {};
    const std::int64_t size = job.snapshot.sizeBytes;
    Share share{.total = size};
    if (status == JobStatus::completed || status == JobStatus::failed) share.done = size;
    else if (status == JobStatus::running) share.runningDone = job.run.progress * double(size);
    return share;
}

void SessionProgress::add(const std::string& id, const Share& share, int sign) {
    total_ += sign * share.total;
    done_ += sign * share.done;
    if (sign < 0) running_.erase(id);
    else if (share.runningDone != 0) running_[id] = share.runningDone;
}

void SessionProgress::join(const EncodeJob& job) {
    auto [at, added] = members_.try_emplace(job.id, shareOf(job));
    if (added) add(job.id, at->second, +1);
}

void SessionProgress::changed(const EncodeJob& job) {
    auto at = members_.find(job.id);
    if (at == members_.end()) return;
    const Share share = shareOf(job);
    if (share == at->second) return;
    add(job.id, at->second, -1);
    at->second = share;
    add(job.id, share, +1);
}

void SessionProgress::removed(const std::string& id) {
    auto at = members_.find(id);
    if (at == members_.end()) return;
    add(id, at->second, -1);
    members_.erase(at);
}

double SessionProgress::fraction() const {
    if (total_ < 1) return 0;
    double done = double(done_);
    for (const auto& [id, part] : running_) done += part;
    return std::min(done / double(total_), 1.0);
}

} // namespace shrinkwell
