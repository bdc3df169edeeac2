#include "appmodel/jobs/JobList.h"

#include <algorithm>
#include <numeric>

namespace shrinkwell {

JobList::JobList(JobsModel& model, Scope scope) : model_(model), scope_(scope) {
    rebuild();
    connection_ = model_.jobsChanged.connect([this](const JobListChange& change) { apply(change); });
}

bool JobList::belongs(const EncodeJob& job) const {
    const JobStatus status = job.run.status;
    switch (scope_) {
    case Scope::queue: return status == JobStatus::pending || status == JobStatus::running || status == JobStatus::cancelled;
    case Scope::completed: return status == JobStatus::completed;
    case Scope::failed: return status == JobStatus::failed;
    case Scope::keptAsIs: return status == JobStatus::skipped;
    }
    return false;
}

void JobList::rebuild() {
    const auto& all = model_.jobs();
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (belongs(all[i])) positions.push_back(i);
    if (scope_ != Scope::queue) // newest finished first; unfinished as the oldest; ties in queue order
        std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
            return all[a].run.finishedAt.value_or(TimePoint::min()) > all[b].run.finishedAt.value_or(TimePoint::min());
        });
    positions_ = std::move(positions);
    ids_.clear();
    rows_.clear();
    for (std::size_t row = 0; row < positions_.size(); ++row) {
        ids_.push_back(all[positions_[row]].id);
        rows_[ids_.back()] = static_cast<int>(row);
    }
}

bool JobList::append(const std::vector<std::string>& inserted) {
    const auto& all = model_.jobs();
    if (inserted.size() > all.size()) return false;
    const std::size_t from = all.size() - inserted.size();
    for (std::size_t i = 0; i < inserted.size(); ++i) {
        if (all[from + i].id != inserted[i]) return false;
        if (scope_ != Scope::queue && belongs(all[from + i])) return false; // a finished list sorts them in
    }
    const int first = count();
    if (scope_ == Scope::queue)
        for (std::size_t position = from; position < all.size(); ++position) {
            if (!belongs(all[position])) continue;
            rows_[all[position].id] = count();
            ids_.push_back(all[position].id);
            positions_.push_back(position);
        }
    if (count() > first) rowsAppended.emit(first, count() - first);
    return true;
}

void JobList::apply(const JobListChange& change) {
    if (!change.inserted.empty() && change.removed.empty() && change.moved.empty() && change.updated.empty() &&
        change.progressed.empty() && append(change.inserted))
        return;
    // Jobs that changed in place keep their rows unless their status moved them into or out of this list.
    bool moved = !change.removed.empty() || !change.inserted.empty() || !change.moved.empty();
    if (!moved)
        for (const auto& id : change.updated) {
            const auto row = rows_.find(id);
            const bool listed = row != rows_.end();
            const auto& all = model_.jobs();
            const auto position = listed ? std::optional(positions_[std::size_t(row->second)]) : model_.position(id);
            const bool belongsNow = position && belongs(all[*position]);
            if (listed != belongsNow) moved = true;
        }
    if (moved) {
        const auto before = ids_;
        rebuild();
        if (ids_ != before) {
            rearranged.emit();
        } else {
            std::vector<int> all(ids_.size());
            std::iota(all.begin(), all.end(), 0);
            rowsUpdated.emit(all);
        }
        return;
    }
    std::vector<int> rows;
    for (const auto* ids : {&change.updated, &change.progressed})
        for (const auto& id : *ids)
            if (const auto row = rows_.find(id); row != rows_.end()) rows.push_back(row->second);
    if (!rows.empty()) rowsUpdated.emit(rows);
}

std::vector<EncodeJob> JobList::jobs() const {
    std::vector<EncodeJob> list;
    list.reserve(positions_.size());
    for (auto position : positions_) list.push_back(model_.jobs()[position]);
    return list;
}

int JobList::rowOf(const std::string& id) const {
    const auto row = rows_.find(id);
    return row == rows_.end() ? -1 : row->second;
}

} // namespace shrinkwell
