#pragma once
// One job screen's list over the queue: the jobs of one scope in the screen's order, kept current
// from the queue's change sets. A progress tick or a changed job updates its row alone, jobs added at
// the end of the queue join the end of the Queue list; only jobs coming elsewhere, going or moving
// rebuild the list.
#include "appmodel/jobs/JobsModel.h"
#include "runtime/Signal.h"

#include <string>
#include <unordered_map>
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
    int count() const { return static_cast<int>(ids_.size()); }
    const std::string& id(int row) const { return ids_[static_cast<std::size_t>(row)]; }
    // The row of the job; -1 when it is not listed.
    int rowOf(const std::string& id) const;
    const EncodeJob& job(int row) const { return model_.jobs()[positions_[static_cast<std::size_t>(row)]]; }
    std::vector<EncodeJob> jobs() const;
    bool contains(const std::string& id) const { return rows_.count(id) > 0; }
    bool belongs(const EncodeJob& job) const;

    // Other rows than before: jobs came, went or moved, or changed into or out of this list.
    Signal<> rearranged;
    // Rows added after the last ones (first row, count); the others stayed as they were.
    Signal<int, int> rowsAppended;
    // The same rows, these ones with new content.
    Signal<const std::vector<int>&> rowsUpdated;

private:
    void apply(const JobListChange& change);
    // Jobs added at the end of the queue's list, as the only change: the rows they add, if any.
    // False when they were added elsewhere or belong to a list kept in another order.
    bool append(const std::vector<std::string>& inserted);
    void rebuild();

    JobsModel& model_;
    Scope scope_;
    std::vector<std::string> ids_;
    std::vector<std::size_t> positions_; // each row's place in the queue's list
    std::unordered_map<std::string, int> rows_;
    Connection connection_;
};

} // namespace shrinkwell
