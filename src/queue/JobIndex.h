#pragma once
// The queue's lookups over its job list, kept current with each change: where each job is, how many
// jobs have each status, which items have a job waiting or running, and the latest job of each item. A
// progress tick, a status change or a job that joins at the end costs one lookup, and a removal a few
// steps per job that leaves (ListPlaces); only reorders walk the list, and they copy no jobs but the
// affected ones.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "model/jobs/LatestJobs.h"
#include "queue/ListPlaces.h"
#include "queue/SessionProgress.h"
#include "runtime/ShardedMap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace shrinkwell {

class JobIndex {
public:
    using LatestBySource = LatestJobs;

    // Everything from scratch (the list as loaded).
    void rebuild(JobsView jobs);
    // The jobs from `from` on were appended.
    void appended(JobsView jobs, std::size_t from);
    // After jobs were reordered: positions and counts anew, and the latest job of each of
    // `touchedSources`.
    void reindex(JobsView jobs, const std::unordered_set<MediaSource>& touchedSources);
    // After the jobs `gone` left `jobs`, which kept the order of the others: a few steps per job that
    // left, however long the list.
    void left(JobsView jobs, JobsView gone);
    // A job changed in place; it had status `before`.
    void changed(const EncodeJob& job, JobStatus before);

    std::optional<std::size_t> position(const std::string& id) const;
    int count(JobStatus status) const { return counts_[static_cast<std::size_t>(status)]; }
    // The places of the jobs with the status, ascending: a look at a byte a job, not at the jobs,
    // each in a block of its own.
    std::vector<std::size_t> placesWith(JobStatus status) const;
    // The source size of the jobs with the status, in all.
    std::int64_t sourceBytes(JobStatus status) const {
        std::int64_t all = 0;
        for (const auto bytes : bytes_[static_cast<std::size_t>(status)]) all += bytes;
        return all;
    }
    // The same by kind of work (workKind).
    const KindBytes& sourceBytesByKind(JobStatus status) const { return bytes_[static_cast<std::size_t>(status)]; }
    // Whether a job of the item key waits or runs.
    bool isBusy(const std::string& itemKey) const { return busy_.contains(itemKey); }
    const LatestBySource& latestBySource() const { return latest_; }

    // The ids of `after` whose place among the others changed since `before` (which holds every id
    // of `after`): the fewest jobs that, taken out and put back, turn one order into the other.
    static std::vector<std::string> movedIDs(const JobIndex& before, JobsView after);

private:
    static constexpr std::size_t none = SIZE_MAX;

    void recount(JobsView jobs);
    // Links each job to the jobs of its item before and after it in the list.
    void chainItems(JobsView jobs);
    void link(std::size_t earlier, std::size_t later);
    // The latest job of each of these sources, found in `jobs`; none for a source without a job.
    void findLatest(JobsView jobs, const std::unordered_set<MediaSource>& sources);
    void count(const EncodeJob& job, int sign);

    // Each job's slot in places_. Sharded: a list that grows a slice at a time never rehashes every
    // job in one piece.
    ShardedMap<std::string, std::size_t> slots_;
    ListPlaces places_;
    // By slot: the job of the same item before and after it in the list (none), so the job before
    // an item's latest one takes its place without a walk when it leaves.
    std::vector<std::size_t> earlierOfItem_, laterOfItem_;
    std::vector<JobStatus> statusOf_; // by slot; a slot emptied keeps its job's last
    std::array<int, 6> counts_{};
    std::array<KindBytes, 6> bytes_{};
    ShardedMap<std::string, int> busy_; // item key: its jobs waiting or running
    LatestBySource latest_;
};

} // namespace shrinkwell
