/*
 * Turns one job into the values its tile shows. Name, size and, for anything but photos, duration
 * come first, then the job's status decides badge, chips, label and corner mark.
 */
#include "appmodel/jobs/JobTile.h"

#include "appmodel/jobs/JobRow.h"
#include "model/media/Format.h"

namespace shrinkwell {

JobTile JobTile::of(const EncodeJob& job) {
    JobTile tile;
    tile.name = job.snapshot.filename;
    tile.isPhoto = job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto;
    if (!tile.isPhoto) tile.duration = Format::duration(job.snapshot.duration);
    tile.size = Format::bytes(job.originalBytes());
    switch (job.run.status) {
    case JobStatus::completed:
        tile.qualityBadge = job.quality().title;
        // No saved figure leaves both chips empty, while zero or less gives the plain text with no
        // wide chip. A copy 12 MB smaller gets the minus sign, "12 MB" and the saving flag.
        if (const auto saved = job.savedBytes(); saved && *saved > 0) {
            tile.chip = "\u2212" + Format::byteCount(*saved);
            tile.chipWide = tile.chip + " \u00b7 " + JobRow{&job}.savedPercent();
            tile.chipIsSaving = true;
        } else if (saved) {
            tile.chip = "0 B saved"; // a copy no smaller than its original saves nothing
        }
        if (!job.result.warnings.empty()) tile.mark = MediaCellMark::note;
        break;
    case JobStatus::failed:
        tile.status = StatusLabelKind::failed();
        tile.mark = MediaCellMark::status;
        break;
    case JobStatus::skipped:
        tile.status = StatusLabelKind::skipped();
        tile.mark = MediaCellMark::status;
        break;
    // These keep the default label and mark.
    case JobStatus::pending:
    case JobStatus::running:
    case JobStatus::cancelled: break;
    }
    return tile;
}

} // namespace shrinkwell
