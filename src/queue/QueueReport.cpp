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

} // namespace

std::string csv(const std::vector<EncodeJob>& jobs) {
    std::string text = "filename,status,source_bytes,saved_bytes,detail";
    for (const auto& job : jobs) {
        int64_t source = job.result.sourceSize.value_or(job.snapshot.sizeBytes);
        int64_t saved = 0;
        if (job.run.status == JobStatus::completed && job.result.outputSize) saved = std::max<int64_t>(source - *job.result.outputSize, 0);
        std::string detail;
        if (job.run.status == JobStatus::completed) detail = joined(job.result.warnings, "; ");
        else if (job.run.status == JobStatus::failed || job.run.status == JobStatus::skipped) detail = job.run.error.value_or("");
        text += "\n" + csvField(job.snapshot.filename) + "," + statusWord(job.run.status) + "," + std::to_string(source) +
                "," + std::to_string(saved) + "," + csvField(detail);
    }
    return text;
}

void write(const std::vector<EncodeJob>& jobs, const EncodeJob& finished) {
    const fs::path folder = reportFolder(finished);
    // Without a journal folder there is no place for the report (never the working folder).
    if (folder.empty() || !folder.is_absolute()) return;
    std::vector<EncodeJob> listed;
    for (const auto& job : jobs)
        if (isFinished(job) && reportFolder(job) == folder) listed.push_back(job);
    try {
        AtomicFile::write(folder / "report.csv", csv(listed));
    } catch (const std::exception&) {
        // A missing output root or a read-only folder only costs the user this summary.
    }
}

} // namespace shrinkwell::QueueReport
