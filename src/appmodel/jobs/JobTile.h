#pragma once
// What a job's tile in the job grids shows besides its picture: the name and figures, the quality
// badge and saving chip of a finished copy (a wide chip with the percentage where the tile has
// room), and the corner mark of a failed, kept or noted job.
#include "appmodel/collection/MediaCellMark.h"
#include "model/jobs/EncodeJob.h"
#include "model/media/StatusLabelKind.h"

#include <optional>
#include <string>

namespace shrinkwell {

struct JobTile {
    std::string name;
    bool isPhoto = false;
    std::string duration; // empty for photos
    std::string size;     // "—" when unknown
    std::optional<std::string> qualityBadge;
    std::string chip;     // "−12 MB", "0 B saved", or empty
    std::string chipWide; // "−12 MB · 60%", or empty
    bool chipIsSaving = false;
    StatusLabelKind status = StatusLabelKind::none();
    MediaCellMark mark = MediaCellMark::none;

    static JobTile of(const EncodeJob& job);
    bool operator==(const JobTile&) const = default;
};

} // namespace shrinkwell
