/*
 * Derives the texts and numbers a job table shows from the job itself, together with the viewer's
 * source and the list of the original's files. Savings are clamped at zero, so a copy that grew
 * shows no negative figure. shortReason drops a lead-in that repeats the title of a skipped job's
 * status.
 */
#include "appmodel/jobs/JobRow.h"

#include "runtime/Numbers.h"
#include "runtime/Text.h"
#include "runtime/Unicode.h"

#include <algorithm>
#include <array>

namespace shrinkwell {

std::int64_t JobRow::saved() const {
    if (job->run.status != JobStatus::completed || !job->result.outputSize) return 0;
    // An original of 100 bytes with a copy of 130 gives 0, not -30.
    return std::max<std::int64_t>(0, original() - *job->result.outputSize);
}

std::string JobRow::savedPercent() const {
    return percentText(std::max(0.0, job->savingsFraction().value_or(0)));
}

std::string JobRow::sortKeyOf(std::string_view text) { return localizedStandardSortKey(text); }

std::string JobRow::statusTitle(JobStatus status) {
    switch (status) {
    case JobStatus::pending: return "Waiting";
    case JobStatus::running: return "Encoding";
    case JobStatus::completed: return "Done";
    case JobStatus::failed: return "Failed";
    case JobStatus::cancelled: return "Cancelled";
    case JobStatus::skipped: return "Kept as is";
    }
    return "";
}

std::string JobRow::shortReason(const std::string& reason) {
    static const std::array<std::string, 3> prefixes{"kept as is: ", "kept as is \u2014 ", "kept as is. "};
    for (const auto& prefix : prefixes) {
        // ASCII letters and an em dash: comparing the ASCII-lowered start is the whole case rule.
        if (asciiLowercased(std::string_view(reason).substr(0, prefix.size())) != prefix) continue;
        // ASCII lowering keeps the byte length, so the prefix's size cuts the unlowered text too:
        // "Kept as is: already small" becomes "Already small".
        const std::string rest = reason.substr(prefix.size());
        const auto characters = graphemes(rest);
        if (characters.empty()) return rest;
        // The first character may span several bytes, hence the cut by its own size.
        return uppercased(characters.front()) + rest.substr(characters.front().size());
    }
    return reason;
}

MediaSource resultSource(const EncodeJob& job) {
    if (job.result.outputPath) return MediaSource::file(*job.result.outputPath);
    if (job.result.importedAssetIdentifier) return MediaSource::photos(*job.result.importedAssetIdentifier);
    // The id keeps the placeholders of two jobs apart.
    return MediaSource::file("/.pressbloom-result/" + job.id);
}

namespace JobOriginalFiles {

std::vector<std::string> paths(const EncodeJob& job) {
    std::vector<std::string> paths;
    auto add = [&](const std::string& path) {
        // Compared by exact text; the first occurrence keeps its place.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    };
    if (job.result.originalPath) add(*job.result.originalPath);
    if (job.result.originalPaths)
        for (const auto& path : *job.result.originalPaths) add(path);
    return paths;
}

} // namespace JobOriginalFiles

} // namespace shrinkwell
