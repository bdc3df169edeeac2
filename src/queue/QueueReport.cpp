/*
 * Turns jobs into lines of a CSV report and writes the report of one folder. entry() gives a
 * finished job's folder and line, which a caller can keep and later hand to write(). The text is
 * built only from the lines handed over, so each call needs all the lines that folder should list.
 */
#include "queue/QueueReport.h"

#include "runtime/AtomicFile.h"
#include "runtime/Text.h"
#include "runtime/Utf8.h"

#include <cerrno>

#include <algorithm>
#include <filesystem>

namespace shrinkwell::QueueReport {
namespace fs = std::filesystem;

namespace {

// The field is always quoted, so commas and line breaks stay inside it, and a quote within is
// doubled: a"b becomes "a""b".
std::string csvField(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

const char* statusWord(JobStatus status) {
    switch (status) {
    case JobStatus::completed: return "ok";
    case JobStatus::failed: return "failed";
    case JobStatus::cancelled: return "cancelled";
    case JobStatus::skipped: return "skipped";
    default: return "";
    }
}

bool isFinished(const EncodeJob& job) {
    return job.run.status == JobStatus::completed || job.run.status == JobStatus::failed ||
           job.run.status == JobStatus::cancelled || job.run.status == JobStatus::skipped;
}

fs::path reportFolder(const EncodeJob& job) { return fs::path(job.options.journalPath).parent_path(); }

constexpr const char* header = "filename,status,source_bytes,saved_bytes,detail";

std::string lineOf(const EncodeJob& job) {
    int64_t source = job.originalBytes();
    int64_t saved = 0;
    // An output larger than its source counts as nothing saved, not as a negative number: a source
    // of 100 bytes with an output of 120 gives 0, and with 70 gives 30.
    if (job.run.status == JobStatus::completed && job.result.outputSize) saved = std::max<int64_t>(source - *job.result.outputSize, 0);
    std::string detail;
    // Warnings are told only for a completed job and the error only for a failed or skipped one; a
    // cancelled job's detail stays empty.
    if (job.run.status == JobStatus::completed) detail = joined(job.result.warnings, "; ");
    else if (job.run.status == JobStatus::failed || job.run.status == JobStatus::skipped) detail = job.run.error.value_or("");
    return csvField(job.snapshot.filename) + "," + statusWord(job.run.status) + "," + std::to_string(source) + "," +
           std::to_string(saved) + "," + csvField(detail);
}

} // namespace

std::string csv(const std::vector<EncodeJob>& jobs) {
    std::string text = std::string(header) + "\n";
    for (const auto& job : jobs) text += lineOf(job) + "\n";
    return text;
}

std::optional<Entry> entry(const EncodeJob& job) {
    fs::path folder = reportFolder(job);
    // A relative journal path would put the report wherever the process happens to run, so it is
    // turned down like an empty one.
    if (!isFinished(job) || folder.empty() || !folder.is_absolute()) return std::nullopt;
    return Entry{std::move(folder), lineOf(job)};
}

std::optional<std::string> write(const fs::path& folder, const std::vector<const std::string*>& lines) {
    std::string text = std::string(header) + "\n";
    for (const auto* line : lines) text += *line + "\n";
    const fs::path report = folder / "report.csv";
    try {
        AtomicFile::write(report, text);
        return std::nullopt;
    } catch (const FileError& e) {
        // A missing output root only means nothing was written there yet.
        if (e.error() == ENOENT) return std::nullopt;
        // A folder at the report's name gets its own words, since the user can clear that by
        // moving it; other errors take the shared reason text.
        const std::string reason = e.error() == EISDIR ? ": a folder has its name. Move the folder away."
                                                       : fileErrorReason(e.error());
        return "The job report \u201C" + displayPath(report) + "\u201D could not be written" + reason +
               " The queue itself is saved, and the report is written again when the next job ends.";
    }
}

} // namespace shrinkwell::QueueReport
