#pragma once
// The rows the job inspector shows for one job: where its copy and original are now, and the
// collapsible details (size, format, rates, encoder, folder, dates), as label, text and help.
#include "model/jobs/EncodeJob.h"
#include "runtime/Dates.h"

#include <optional>

#include <string>
#include <vector>

namespace shrinkwell {

struct InfoRow {
    std::string label;
    std::string value;
    std::string help; // empty: the value itself
    std::string revealPath; // set: the value is a link that shows this path in the file manager
    bool operator==(const InfoRow&) const = default;
};

namespace JobDetails {

// Where a library job's original is now, as the open library says.
struct OriginalPlace {
    enum class Kind { inLibrary, inRecentlyDeleted, removed };
    Kind kind = Kind::inLibrary;
    std::optional<TimePoint> since; // when it went into Recently Deleted
    bool operator==(const OriginalPlace&) const = default;
};

// Where a library job's original is: where the open library has it now (`original`, read by
// JobResults::originalPlace), else where the job's own record last put it. The inspector's Original
// row and Completed's Original in the Library column both say this.
OriginalPlace placeOfOriginal(const EncodeJob& job, const std::optional<OriginalPlace>& original);

// Completed's Original in the Library cell: "In Recently Deleted", "Removed from the library", "In the
// library" (its copy verified, so it can leave) or "Kept" (the copy is not verified); "" for a file.
struct OriginalCell {
    std::string text;
    std::string help;
    bool operator==(const OriginalCell&) const = default;
};
OriginalCell originalCell(const EncodeJob& job, const std::optional<OriginalPlace>& original);
// Every text of the cell, for the column's width.
std::vector<std::string> originalCellTexts();

// "Original size · 1920 × 1080", "1080p · 1920 × 1080", "720p".
std::string outputSizeSummary(const EncodeJob& job);
// "Hardware (VAAPI)", "x265 (after Hardware (VAAPI))", "x265 medium, CRF 24".
std::string encoderSummary(const EncodeJob& job);
// The rows under a completed job's result card, for its copy as found now and its original where the
// library has it now; without `original` the job's own record says where the original went.
std::vector<InfoRow> resultRows(const EncodeJob& job, const JobResultCopy& copy,
                                const std::optional<OriginalPlace>& original = std::nullopt);
// The Details section's rows.
std::vector<InfoRow> detailRows(const EncodeJob& job);
// A Live Photo's rows of its photo, video and edit data (inside Details).
std::vector<InfoRow> livePairRows(const std::optional<LivePairSizes>& sizes);
// The info text of a Live Photo's result card.
std::string livePairInfo(const std::optional<LivePairSizes>& sizes);

} // namespace JobDetails

} // namespace shrinkwell
