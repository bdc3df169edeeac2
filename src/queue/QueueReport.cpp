#include "queue/QueueReport.h"

#include "runtime/AtomicFile.h"
#include "runtime/Text.h"

#include <algorithm>
#include <filesystem>

namespace shrinkwell::QueueReport {
namespace fs = std::filesystem;

namespace {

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
    int64_t source = job.result.sourceSize.value_or(job.snapshot.sizeBytes);
    int64_t saved = 0;
    if (job.run.status == JobStatus::completed && job.result.outputSize) saved = std::max<int64_t>(source - *job.result.outputSize, 0);
    std::string detail;
    if (job.run.status == JobStatus::completed) detail = joined(job.result.warnings, "; ");
    else if (job.run.status == JobStatus::failed || job.run.status == JobStatus::skipped) detail = job.run.error.value_or("");
    return csvField(job.snapshot.filename) + "," + statusWord(job.run.status) + "," + std::to_string(source) + "," +
           std::to_string(saved) + "," + csvField(detail);
}

} // namespace

std::string csv(const std::vector<EncodeJob>& jobs) {
    std::string text = header;
    for (const auto& job : jobs) text += "\n" + lineOf(job);
    return text;
}

std::optional<Entry> entry(const EncodeJob& job) {
    fs::path folder = reportFolder(job);
    if (!isFinished(job) || folder.empty() || !folder.is_absolute()) return std::nullopt;
    return Entry{std::move(folder), lineOf(job)};
}

void write(const fs::path& folder, const std::vector<const std::string*>& lines) {
    std::string text = header;
    for (const auto* line : lines) text += "\n" + *line;
    try {
        AtomicFile::write(folder / "report.csv", text);
    } catch (const std::exception&) {
        // A missing output root or a read-only folder only costs the user this summary.
    }
}

} // namespace shrinkwell::QueueReport
