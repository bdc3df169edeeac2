#include "jobs/JobJournal.h"

#include "archive/OutputName.h"
#include "runtime/BeneathFolder.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <map>
#include <set>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace shrinkwell::JobJournal {

namespace {

std::string identity(dev_t device, ino_t inode, off_t size, std::int64_t seconds, std::int64_t nanoseconds) {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + std::to_string(size) + ":" +
           std::to_string(seconds) + "." + std::to_string(nanoseconds);
}

// "<device>:<inode>:<size>:<modified>" of a regular file not reached through a link, none for anything
// else: a move keeps all four, while a file put at the name since (which may reuse the inode) has
// its own size or time.
std::optional<std::string> fileIdentity(const std::filesystem::path& file) {
    struct stat info{};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return identity(info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

std::string identityOf(const BeneathFolder::Item& item) {
    const auto& i = item.info;
    return identity(makedev(i.stx_dev_major, i.stx_dev_minor), i.stx_ino, i.stx_size, i.stx_mtime.tv_sec,
                    i.stx_mtime.tv_nsec);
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

namespace {

// Files the line naming the file about to take the name `to`; the status says which folder's.
void recordMove(const EncodeJob& job, std::string_view status, const std::filesystem::path& file,
                const std::filesystem::path& to) {
    Journal::Record line = record(job, std::string(status));
    (status == Journal::placing ? line.compressedPath : line.originalPath) = to.string();
    line.placedFrom = file.string();
    line.placedFile = fileIdentity(file);
    of(job).appendOrThrow(line);
}

std::string normalText(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

// The file a "placing" or "archiving" line is about; none for any other line.
const std::optional<std::string>& movedPath(const Journal::Record& r) {
    static const std::optional<std::string> none;
    if (!r.placedFile) return none;
    if (r.status == Journal::placing) return r.compressedPath;
    return r.status == Journal::archiving ? r.originalPath : none;
}

// Every finished copy and archive of any job: each path a "validated" or "archived" line names, and
// each file a run moved into place before its item's "validated" line (named in it or not, like a
// Live Photo's second file) or, for an archive, before its "archived" line.
std::set<std::string> finishedPaths(const std::filesystem::path& journal) {
    std::set<std::string> finished;
    std::map<std::string, std::vector<std::pair<bool, std::string>>> moving; // item: (is an archive, path)
    const auto add = [&](const std::optional<std::string>& path) {
        if (path) finished.insert(normalText(*path));
    };
    JournalCache::shared().visit(journal, [&](const Journal::Record& r) {
        if (const auto& path = movedPath(r)) {
            moving[r.assetIdentifier].emplace_back(r.status == Journal::archiving, normalText(*path));
            return;
        }
        if (r.status != Journal::validated && r.status != Journal::archived) return;
        add(r.compressedPath);
        add(r.originalPath);
        for (const auto& path : r.originalPaths.value_or(std::vector<std::string>{})) add(path);
        auto& moved = moving[r.assetIdentifier];
        std::erase_if(moved, [&](const auto& file) {
            if (r.status == Journal::archived && !file.first) return false;
            finished.insert(file.second);
            return true;
        });
    });
    return finished;
}

} // namespace

void recordPlacing(const EncodeJob& job, const std::filesystem::path& from, const std::filesystem::path& to) {
    recordMove(job, Journal::placing, from, to);
}

void recordArchiving(const EncodeJob& job, const std::filesystem::path& file, const std::filesystem::path& to) {
    recordMove(job, Journal::archiving, file, to);
}

void removeUnfinishedPlacings(const EncodeJob& job, TimePoint since) {
    const double from = std::chrono::duration<double>(since.time_since_epoch()).count();
    const std::string key = itemKey(job);
    std::vector<Journal::Record> lines;
    JournalCache::shared().visit(job.options.journalPath, [&](const Journal::Record& r) {
        if (r.assetIdentifier == key && r.timestamp >= from && movedPath(r)) lines.push_back(r);
    });
    if (lines.empty()) return;
    const auto finished = finishedPaths(job.options.journalPath);
    const auto folderOf = [](const std::filesystem::path& folder) { return (folder / "").lexically_normal(); };
    const auto compressed = folderOf(job.options.compressedDirectory);
    for (const auto& line : lines) {
        const std::filesystem::path named(*movedPath(line));
        const std::filesystem::path placed = named.lexically_normal();
        // Only a copy's name in the Compressed folder the settings name now, or a file below the
        // Originals folder they name, reached there without passing a link, and only the file that
        // run moved: anything put there since stays.
        const bool isCopy = line.status == Journal::placing;
        const bool ours = isCopy ? folderOf(placed.parent_path()) == compressed &&
                                       OutputName::isCompressed(placed.filename().string())
                                 : Paths::isInside(placed, job.options.originalsDirectory);
        const bool climbs = std::any_of(named.begin(), named.end(), [](const auto& part) { return part == ".."; });
        if (!ours || climbs || finished.contains(normalText(placed.string()))) continue;
        BeneathFolder::Item item;
        const BeneathFolder folder(isCopy ? job.options.compressedDirectory : job.options.originalsDirectory);
        if (folder.find(placed, item) != BeneathFolder::Reach::found || !item.isFile() || identityOf(item) != line.placedFile)
            continue;
        BeneathFolder::remove(item);
    }
}

void removeUnfinishedPlacings(const std::vector<EncodeJob>& jobs) {
    std::map<std::string, std::set<std::string>> moving; // journal: items with a file moved into place
    for (const auto& job : jobs) moving.try_emplace(job.options.journalPath);
    for (auto& [journal, items] : moving)
        JournalCache::shared().visit(journal, [&items](const Journal::Record& r) {
            if (movedPath(r)) items.insert(r.assetIdentifier);
        });
    for (const auto& job : jobs)
        if (moving[job.options.journalPath].contains(itemKey(job))) removeUnfinishedPlacings(job, job.addedAt);
}

} // namespace shrinkwell::JobJournal
