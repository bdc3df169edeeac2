#include "ui/jobs/JobListSource.h"

#include "appmodel/jobs/JobTile.h"

#include <algorithm>
#include <numeric>

namespace shrinkwell {

JobListSource::JobListSource(QueueManager& queue, Scope scope, QObject* parent)
    : CollectionDataSource(parent), queue_(queue), scope_(scope) {
    rebuild();
    connection_ = queue_.jobsChanged.connect([this](const JobListChange& change) { apply(change); });
}

bool JobListSource::belongs(const EncodeJob& job) const {
    const JobStatus status = job.run.status;
    switch (scope_) {
    case Scope::queue: return status == JobStatus::pending || status == JobStatus::running || status == JobStatus::cancelled;
    case Scope::completed: return status == JobStatus::completed;
    case Scope::failed: return status == JobStatus::failed;
    case Scope::keptAsIs: return status == JobStatus::skipped;
    }
    return false;
}

void JobListSource::rebuild() {
    const auto& all = queue_.jobs();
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

void JobListSource::apply(const JobListChange& change) {
    // Jobs that changed in place keep their rows unless their status moved them into or out of this list.
    bool rearranged = !change.removed.empty() || !change.inserted.empty() || !change.moved.empty();
    if (!rearranged)
        for (const auto& id : change.updated) {
            const auto row = rows_.find(id);
            const bool listed = row != rows_.end();
            const auto& all = queue_.jobs();
            const bool belongsNow = listed ? belongs(all[positions_[std::size_t(row->second)]])
                                           : std::any_of(all.begin(), all.end(), [&](const EncodeJob& j) { return j.id == id && belongs(j); });
            if (listed != belongsNow) rearranged = true;
        }
    if (rearranged) {
        const auto before = ids_;
        rebuild();
        if (ids_ != before) {
            Q_EMIT rowsRearranged();
        } else {
            std::vector<int> all(ids_.size());
            std::iota(all.begin(), all.end(), 0);
            Q_EMIT rowsUpdated(all);
        }
        return;
    }
    std::vector<int> rows;
    for (const auto* ids : {&change.updated, &change.progressed})
        for (const auto& id : *ids)
            if (const auto row = rows_.find(id); row != rows_.end()) rows.push_back(row->second);
    if (!rows.empty()) Q_EMIT rowsUpdated(rows);
}

std::vector<EncodeJob> JobListSource::jobs() const {
    std::vector<EncodeJob> list;
    list.reserve(positions_.size());
    for (auto position : positions_) list.push_back(queue_.jobs()[position]);
    return list;
}

int JobListSource::rowOf(const std::string& id) const {
    const auto row = rows_.find(id);
    return row == rows_.end() ? -1 : row->second;
}

CellContent JobListSource::content(int row) const {
    const EncodeJob& job = this->job(row);
    const JobTile tile = JobTile::of(job);
    CellContent cell;
    cell.source = job.thumbnailSource();
    cell.name = QString::fromStdString(tile.name);
    cell.isPhoto = tile.isPhoto;
    cell.duration = QString::fromStdString(tile.duration);
    cell.size = QString::fromStdString(tile.size);
    if (tile.qualityBadge) cell.badges.push_back({QString::fromStdString(*tile.qualityBadge), MediaCellBadge::Tone::kept, {}});
    cell.chip = QString::fromStdString(tile.chip);
    cell.chipWide = QString::fromStdString(tile.chipWide);
    cell.chipIsSaving = tile.chipIsSaving;
    cell.status = tile.status;
    cell.mark = tile.mark;
    return cell;
}

} // namespace shrinkwell
