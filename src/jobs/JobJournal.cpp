#include "jobs/JobJournal.h"

namespace shrinkwell::JobJournal {

std::string itemKey(const EncodeJob& job) {
    return job.source.journalKey();
}

Journal of(const EncodeJob& job) { return Journal(job.options.journalPath); }

std::optional<std::string> notWritable(const EncodeJob& job, const JobProblems::FreeSpace& freeSpace) {
    const Journal journal = of(job);
    if (auto notFile = journal.notWritable()) return notFile;
    if (const int error = journal.appendError()) return JobProblems::journalNotWritable(journal.path(), error);
    const auto free = freeSpace(journal.path().parent_path());
    if (free && *free < neededRoom) return JobProblems::journalFull(journal.path(), *free);
    return std::nullopt;
}

Journal::Record record(const EncodeJob& job, const std::string& status, std::optional<std::string> message,
                       TimePoint now) {
    Journal::Record line;
    line.timestamp = std::chrono::duration<double>(now.time_since_epoch()).count();
    line.status = status;
    line.message = std::move(message);
    line.assetIdentifier = itemKey(job);
    line.filename = job.snapshot.filename;
    line.kind = rawValue(job.kind.value_or(MediaKind::video));
    return line;
}

std::optional<Journal::Record> interruptedLine(const EncodeJob& job, std::string_view status) {
    if (!job.run.wasInterrupted) return std::nullopt;
    const double added = std::chrono::duration<double>(job.addedAt.time_since_epoch()).count();
    const std::string key = itemKey(job);
    std::optional<Journal::Record> line;
    JournalCache::shared().visit(job.options.journalPath, [&](const Journal::Record& r) {
        if (r.status == status && r.assetIdentifier == key && r.timestamp >= added) line = r;
    });
    return line;
}

std::optional<JobOutcomeResult> interruptedResult(const EncodeJob& job) {
    const auto line = interruptedLine(job, Journal::validated);
    if (!line) return std::nullopt;
    JobOutcomeResult result;
    result.outputKept = line->compressedPath.has_value();
    result.outputPath = line->compressedPath.value_or("");
    result.originalPath = line->originalPath;
    result.originalPaths = line->originalPaths;
    result.sourceSize = line->sourceSize.value_or(0);
    result.outputSize = line->destinationSize.value_or(0);
    result.warnings = line->warnings.value_or(std::vector<std::string>{});
    result.importedAssetIdentifier = line->importedAssetIdentifier;
    result.importVerified = line->importVerified;
    result.fieldsCopied = line->fieldsCopied;
    return result;
}

} // namespace shrinkwell::JobJournal
