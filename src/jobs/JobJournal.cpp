#include "jobs/JobJournal.h"

#include "queue/JournalLocks.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/AtomicFile.h"
#include "runtime/NotPlaced.h"

#include <algorithm>
#include <functional>
#include <map>

namespace shrinkwell::JobJournal {

std::string itemKey(const EncodeJob& job) {
    return job.source.journalKey();
}

Journal of(const EncodeJob& job) { return Journal(job.options.journalPath); }

std::optional<std::string> notWritable(const EncodeJob& job, const JobProblems::FreeSpace& freeSpace) {
    const Journal journal = of(job);
    if (auto notFile = journal.notWritable()) return notFile;
    if (const int error = journal.appendError()) return JobProblems::journalNotWritable(journal.path(), error);
    // The journal's own disk: a link or a file mounted onto its place leads away from its folder's.
    const auto room = freeSpace(journal.path());
    if (room && room->bytes < neededRoom) return journal.fullDiskSentence(*room);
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
    line.run = runOf(job);
    return line;
}

std::string runOf(const EncodeJob& job) { return job.id + "/" + std::to_string(job.attempts); }

std::optional<Journal::Record> interruptedLine(const EncodeJob& job, std::string_view status) {
    if (!job.run.wasInterrupted) return std::nullopt;
    const double added = std::chrono::duration<double>(job.addedAt.time_since_epoch()).count();
    std::optional<Journal::Record> line;
    for (auto& r : of(job).linesOf(itemKey(job)))
        if (r.status == status && r.timestamp >= added) line = std::move(r);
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
    result.originalInAlbum = line->originalInAlbum.value_or(false);
    return result;
}

namespace {

// Files the line naming the file about to take the name `to`; the status says which folder's.
Journal::Record recordMove(const EncodeJob& job, std::string_view status, const std::filesystem::path& file,
                           const std::filesystem::path& to) {
    Journal::Record line = record(job, std::string(status));
    (status == Journal::placing ? line.compressedPath : line.originalPath) = to.string();
    line.placedFrom = file.string();
    line.placedFile = UnfinishedPlacings::identityOf(file);
    // The lock taken again first when someone deleted its file: a start judges this line by it.
    line.lockFile = JournalLocks::heldForMove(job.options.journalPath, status == Journal::placing
                                                                          ? JournalLocks::Move::copy
                                                                          : JournalLocks::Move::original);
    of(job).appendOrThrow(line);
    return line;
}

} // namespace

void unplace(const EncodeJob& job, const std::vector<Journal::Record>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        Journal::Record voiding = record(job, Journal::unplaced);
        voiding.compressedPath = line->compressedPath;
        voiding.placedFrom = line->placedFrom;
        voiding.placedFile = line->placedFile;
        voiding.run = line->run;
        of(job).append(voiding);
    }
}

Journal::Record recordPlacing(const EncodeJob& job, const std::filesystem::path& from, const std::filesystem::path& to) {
    return recordMove(job, Journal::placing, from, to);
}

std::vector<Journal::Record> place(const EncodeJob& job, const std::filesystem::path& from,
                                   const std::filesystem::path& to, const std::function<void()>& filed) {
    std::vector<Journal::Record> lines;
    bool filing = false; // a failure to file the line is told as itself, not as the move's
    try {
        AtomicFile::moveNoReplace(from, to, [&](const std::filesystem::path& file) {
            filing = true;
            lines.push_back(recordPlacing(job, file, to));
            if (filed) filed();
            filing = false;
        });
    } catch (const std::exception& e) {
        unplace(job, lines);
        if (filing) throw;
        throw NotPlaced(to, e);
    }
    return lines;
}

void putBack(const EncodeJob& job, const std::filesystem::path& from, const std::filesystem::path& to,
             const std::vector<Journal::Record>& lines) {
    // Moved first: a kill before the voiding line leaves the file at the name it had, as the line
    // that stays can tell.
    AtomicFile::moveNoReplace(to, from);
    unplace(job, lines);
}

Journal::Record recordArchiving(const EncodeJob& job, const std::filesystem::path& file, const std::filesystem::path& to) {
    return recordMove(job, Journal::archiving, file, to);
}

namespace {

UnfinishedPlacings::Folders foldersOf(const EncodeJob& job) {
    return {job.options.journalPath, job.options.compressedDirectory, job.options.originalsDirectory};
}

double secondsOf(TimePoint at) { return Seconds(at.time_since_epoch()).count(); }

// Whether a run of the job `job` (its id) wrote the line: such a run has ended, as the job does not
// run now and this process holds the list that names it.
bool isOfRunOf(const Journal::Record& line, const std::string& job) {
    return line.run && line.run->size() > job.size() && line.run->starts_with(job) && (*line.run)[job.size()] == '/';
}

// The lines a removal may act on beyond those of its jobs' own runs: those the lock beside the
// journal proves no live run wrote (none without locks, or without a journal to tell of any). Only
// lines written before the question: a run that took the lock since writes the rest.
std::function<bool(const Journal::Record&)> provenGone(JournalLocks* locks, const std::filesystem::path& journal) {
    std::error_code ec;
    const double asked = secondsOf(Clock::now());
    const auto alone = locks && std::filesystem::exists(journal, ec) ? locks->alone(journal) : std::nullopt;
    if (!alone) return [](const Journal::Record&) { return false; };
    return [alone = *alone, asked](const Journal::Record& line) { return line.timestamp < asked && alone.proves(line); };
}

} // namespace

void removeUnfinishedPlacings(const EncodeJob& job, TimePoint since, JournalLocks* locks) {
    const std::string key = itemKey(job);
    const double from = secondsOf(since);
    const auto gone = provenGone(locks, job.options.journalPath);
    UnfinishedPlacings::remove(foldersOf(job), [&](const Journal::Record& r) {
        return r.assetIdentifier == key && r.timestamp >= from && (isOfRunOf(r, job.id) || gone(r));
    });
}

void removeUnfinishedPlacings(JobsView jobs, JournalLocks* locks) {
    // Each journal is read once for all its jobs: of an item queued more than once, the lines since
    // its earliest job was added.
    struct Leaving {
        double from = 0;
        std::vector<std::string> jobs;
    };
    std::map<UnfinishedPlacings::Folders, std::map<std::string, Leaving>> since; // folders: item: leavers
    for (const auto& job : jobs) {
        Leaving& leaving = since[foldersOf(job)].try_emplace(itemKey(job), Leaving{secondsOf(job.addedAt), {}}).first->second;
        leaving.from = std::min(leaving.from, secondsOf(job.addedAt));
        leaving.jobs.push_back(job.id);
    }
    for (const auto& [folders, items] : since) {
        const auto gone = provenGone(locks, folders.journal);
        UnfinishedPlacings::remove(folders, [&](const Journal::Record& r) {
            const auto item = items.find(r.assetIdentifier);
            if (item == items.end() || r.timestamp < item->second.from) return false;
            const auto& leavers = item->second.jobs;
            return gone(r) || std::any_of(leavers.begin(), leavers.end(), [&](const std::string& j) { return isOfRunOf(r, j); });
        });
    }
}

} // namespace shrinkwell::JobJournal
