#pragma once
// A finished job shown in the preview: its compressed copy on one side and, where it can still be
// found, the original it was made from on the other, with the texts that label each side. Built on
// the main thread from the queue's jobs; it reads the disk and the library once, when built.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "model/media/MediaSource.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct ResultViewing {
    std::string jobID;
    std::string name; // the original's file name when queued
    JobQuality quality;
    JobResultCopy copy;
    MediaSource resultSource;
    std::optional<MediaSource> originalSource;
    std::optional<std::int64_t> resultBytes;
    std::int64_t originalBytes = 0;
    std::optional<double> savings;
    bool showsOriginal = false;

    using AssetExists = std::function<bool(const std::string& identifier)>;
    // `among`: the queue's jobs, so a copy that a later run wrote over counts as replaced.
    static ResultViewing make(const EncodeJob& job, JobsView among, const AssetExists& assetExists);
    // The copy side's identity in a list: the output file, else the imported asset, else a path that
    // never exists.
    static MediaSource resultSourceOf(const EncodeJob& job);
    // The completed job whose copy `source` names: the latest to finish and, of equal finishes, the
    // later in the queue, since that run wrote the copy that is there now. Null when none.
    static const EncodeJob* jobShowing(const MediaSource& source, JobsView jobs);

    // Longest first; a view shows the first that fits. Never empty.
    std::vector<std::string> captions() const;

    bool operator==(const ResultViewing&) const = default;
};

} // namespace shrinkwell
