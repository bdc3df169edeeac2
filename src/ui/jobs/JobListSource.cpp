/*
 * Passes the change signals of one JobList on as Qt signals under the names the views connect to,
 * and turns a job into the cell content a tile shows. A change of a single row comes in two parts,
 * rowAboutToStep and then rowStepped, so a model can bracket it.
 */
#include "ui/jobs/JobListSource.h"

#include "appmodel/jobs/JobTile.h"

namespace shrinkwell {

JobListSource::JobListSource(JobsModel& model, Scope scope, QObject* parent)
    : CollectionDataSource(parent), list_(model, scope) {
    connections_.push_back(list_.rearranged.connect([this] { Q_EMIT rowsRearranged(); }));
    connections_.push_back(list_.rowsAppended.connect([this](int first, int count) { Q_EMIT rowsAppended(first, count); }));
    connections_.push_back(list_.stepping.connect([this](const RowStep& step) { Q_EMIT rowAboutToStep(step); }));
    connections_.push_back(list_.stepped.connect([this](const RowStep& step) { Q_EMIT rowStepped(step); }));
    connections_.push_back(list_.rowsUpdated.connect([this](const std::vector<int>& rows) { Q_EMIT rowsUpdated(rows); }));
}

const CellContent& JobListSource::content(int row) const {
    const EncodeJob& job = this->job(row);
    const JobTile tile = JobTile::of(job);
    CellContent& cell = cell_;
    // The one cell is reused for each call, so it is emptied first; otherwise badges would pile up
    // from row to row. The returned reference shows row 3 only until content(7) is called, so a
    // caller that needs both must copy.
    cell = {};
    cell.source = job.thumbnailSource();
    cell.pictureState = job.pictureState();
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
