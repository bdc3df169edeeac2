#include "jobs/JobJournal.h"

#include "archive/OutputName.h"

#include <sys/stat.h>
#include <unistd.h>

namespace shrinkwell::JobJournal {

namespace {

// "<device>:<inode>:<size>:<modified>" of a regular file not reached through a link, none for anything
// else: a move keeps all four, while a file put at the name since (which may reuse the inode) has
// its own size or time.
std::optional<std::string> fileIdentity(const std::filesystem::path& file) {
    struct stat info{};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) + ":" +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

} // namespace

std::string itemKey(const EncodeJob& job) {
    return job.source.journalKey();
}

Journal of(const EncodeJob& job) { return Journal(job.options.journalPath); }

std::optional<std::string> notWritable(const EncodeJob& job, const JobProblems::FreeSpace& freeSpace) {
    const Journal journal = of(job);
    if (auto notFile = journal.notWritable()) return notFile;
    if (const int error = journal.appendError()) return JobProblems::journalNotWritable(journal.path(), error);
    // The journal's own disk: a link or a file mounted onto its place leads away from its folder's.
    const auto free = freeSpace(journal.path());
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

void recordPlacing(const EncodeJob& job, const std::filesystem::path& from, const std::filesystem::path& to) {
    Journal::Record line = record(job, Journal::placing);
    line.compressedPath = to.string();
    line.placedFrom = from.string();
    line.placedFile = fileIdentity(from);
    of(job).appendOrThrow(line);
}

void removeUnfinishedPlacings(const EncodeJob& job, TimePoint since) {
    const double from = std::chrono::duration<double>(since.time_since_epoch()).count();
    const std::string key = itemKey(job);
    std::vector<Journal::Record> unfinished;
    JournalCache::shared().visit(job.options.journalPath, [&](const Journal::Record& r) {
        if (r.assetIdentifier != key || r.timestamp < from) return;
        if (r.status == Journal::validated) unfinished.clear();
        else if (r.status == Journal::placing && r.compressedPath && r.placedFile) unfinished.push_back(r);
    });
    // The journal is read, not trusted: only a file in the job's Compressed folder, the one the
    // settings name now, is ever removed.
    const auto folderOf = [](const std::filesystem::path& folder) { return (folder / "").lexically_normal(); };
    const auto compressed = folderOf(job.options.compressedDirectory);
    for (const auto& line : unfinished) {
        const std::filesystem::path placed(*line.compressedPath);
        // Only a copy's name, and only the file that run moved: anything put there since stays.
        if (folderOf(placed.parent_path()) != compressed || !OutputName::isCompressed(placed.filename().string()) ||
            fileIdentity(placed) != line.placedFile)
            continue;
        ::unlink(placed.c_str());
    }
}

} // namespace shrinkwell::JobJournal
