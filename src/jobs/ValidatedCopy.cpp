#include "jobs/ValidatedCopy.h"

#include "jobs/JobJournal.h"
#include "queue/UnfinishedPlacings.h"

#include "runtime/AtomicFile.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <functional>
#include <map>
#include <system_error>

namespace shrinkwell::ValidatedCopy {

bool copyStays(const JobOptions& options, MediaJobProcessor::SuccessExtras& extras, const std::filesystem::path& output) {
    if (options.keepCompressedCopies.value_or(true) || !extras.importedAssetIdentifier) return true;
    if (extras.importVerified != true) {
        extras.warnings.push_back("The copy stays in the Compressed folder because the imported copy could not be verified.");
        return true;
    }
    std::error_code error;
    std::filesystem::remove(output, error);
    if (!error) return false;
    extras.warnings.push_back("could not remove the copy from the Compressed folder: " + error.message());
    return true;
}

namespace {

// Under `run`: the line finishes what that run moved into place.
void record(const EncodeJob& job, const JobOutcome::Result& result, Seconds elapsed, std::optional<std::string> run) {
    Journal::Record line = JobJournal::record(job, Journal::validated, std::nullopt);
    line.run = std::move(run);
    line.sourceSize = result.sourceSize;
    line.destinationSize = result.outputSize;
    line.savingBytes = result.sourceSize - result.outputSize;
    line.elapsedSeconds = elapsed;
    line.warnings = result.warnings;
    if (result.outputKept) line.compressedPath = result.outputPath;
    line.originalPath = result.originalPath;
    line.originalPaths = result.originalPaths;
    line.importedAssetIdentifier = result.importedAssetIdentifier;
    line.importVerified = result.importVerified;
    line.fieldsCopied = result.fieldsCopied;
    if (result.originalInAlbum) line.originalInAlbum = true;
    // This line is what says the item was done: a job that cannot write it has not succeeded, but
    // its copy is good and is kept for a retry to take over.
    try {
        JobJournal::of(job).appendOrThrow(line);
    } catch (const FileError& e) {
        throw NotRecorded(JobProblems::resultNotRecorded(job.options.journalPath, MediaJobProcessor::shownName(job),
                                                         e.error()),
                          result);
    }
}

using Placed = std::map<std::string, std::optional<std::string>>;

double secondsOf(TimePoint at) { return std::chrono::duration<double>(at.time_since_epoch()).count(); }

// The copies runs of the job moved into place since `since` and have not recorded yet.
Placed placedSince(const EncodeJob& job, TimePoint since) {
    return UnfinishedPlacings::placedCopies(job.options.journalPath, JobJournal::itemKey(job), secondsOf(since));
}

// The last "placing" line since the job was added that moved a file to `copy`: that of the run whose
// copy a retry takes over. None when the journal lost it.
std::optional<Journal::Record> placingOf(const EncodeJob& job, const std::filesystem::path& copy) {
    std::optional<Journal::Record> found;
    const std::string named = copy.lexically_normal().string();
    for (auto& r : JobJournal::of(job).linesOf(JobJournal::itemKey(job)))
        if (r.timestamp >= secondsOf(job.addedAt) && r.status == Journal::placing && r.compressedPath &&
            std::filesystem::path(*r.compressedPath).lexically_normal() == named)
            found = std::move(r);
    return found;
}

// Whether the file at `path` is the very file the last "placing" line naming it recorded; with no such
// line (a journal that lost it), whether a regular file is there.
bool asPlaced(const Placed& placed, const std::filesystem::path& path) {
    const auto now = UnfinishedPlacings::identityOf(path);
    const auto found = placed.find(path.lexically_normal().string());
    return now && (found == placed.end() || now == found->second);
}

// Throws Problem unless the copy at `output`, and every file of `placed` in the Compressed folder, is
// the very file placed.
void checkInPlace(const EncodeJob& job, const std::filesystem::path& output, const Placed& placed) {
    // What a run moves into place in its work folders goes with them; the copy, and any file that
    // stays beside it in the Compressed folder, must be there.
    std::vector<std::filesystem::path> staying{output};
    for (const auto& entry : placed)
        if (UnfinishedPlacings::directlyIn(job.options.compressedDirectory, entry.first))
            staying.emplace_back(entry.first);
    for (const auto& file : staying)
        if (!asPlaced(placed, file)) throw JobProblems::Problem(JobProblems::copyNotInPlace(file));
}

} // namespace

void checkPlaced(const EncodeJob& job, const std::filesystem::path& output, TimePoint since) {
    // A start of another run, or the user, may have taken a file away since it was moved into place.
    checkInPlace(job, output, placedSince(job, since));
}

JobOutcome::Result finish(const EncodeJob& job, const Copy& copy, const MediaJobProcessor::SuccessExtras& extras,
                          TimePoint placedSince) {
    // The journal must never say "validated" for a copy that is not there; what the library took
    // meanwhile stays there, and the sentence says so.
    if (copy.outputKept) {
        try {
            checkPlaced(job, copy.output, placedSince);
        } catch (const JobProblems::Problem& lost) {
            if (!extras.importedAssetIdentifier && !extras.originalInAlbum) throw;
            const auto album = extras.originalInAlbum ? std::optional(job.options.albumName) : std::nullopt;
            throw JobProblems::Problem(std::string(lost.what()) + " " +
                                       leftInLibrary(extras.importedAssetIdentifier.has_value(), album));
        }
    }
    JobOutcome::Result result;
    result.outputPath = copy.output.string();
    result.originalPath = extras.originalPath;
    result.originalPaths = extras.originalPaths;
    result.archivedSize = extras.archivedBytes;
    result.sourceSize = copy.sourceBytes;
    result.outputSize = copy.outputBytes;
    result.warnings = copy.warnings;
    result.importedAssetIdentifier = extras.importedAssetIdentifier;
    result.importVerified = extras.importVerified;
    result.fieldsCopied = extras.fieldsCopied;
    result.outputKept = copy.outputKept;
    result.originalInAlbum = extras.originalInAlbum;
    record(job, result, copy.elapsed, JobJournal::runOf(job));
    return result;
}

std::optional<JobOutcome> adopt(const EncodeJob& job) {
    if (!job.unrecordedResult) return std::nullopt;
    const auto& kept = *job.unrecordedResult;
    std::vector<std::string> originals = kept.originalPaths.value_or(std::vector<std::string>{});
    if (kept.originalPath) originals.push_back(*kept.originalPath);
    const bool ours = Paths::isInside(kept.outputPath, job.options.compressedDirectory) &&
                      std::all_of(originals.begin(), originals.end(), [&](const std::string& original) {
                          return Paths::isInside(original, job.options.originalsDirectory);
                      });
    if (!ours) return std::nullopt;
    // The line that takes the copy over is written under the run that placed it, so that it finishes
    // every move of that run (a Live Photo's second file, its archives) as that run's own line would
    // have; and every file that run left in the Compressed folder must still be the one it placed.
    const auto placing = placingOf(job, kept.outputPath);
    std::function<bool(const Journal::Record&)> ofThatRun;
    if (placing) ofThatRun = [&](const Journal::Record& r) { return r.run == placing->run; };
    if (kept.outputKept) {
        try {
            checkInPlace(job, kept.outputPath,
                         UnfinishedPlacings::placedCopies(job.options.journalPath, JobJournal::itemKey(job),
                                                          secondsOf(job.addedAt), ofThatRun));
        } catch (const JobProblems::Problem&) {
            return std::nullopt;
        }
    }
    record(job, kept, job.run.elapsed.value_or(Seconds{0}), placing ? placing->run : JobJournal::runOf(job));
    return JobOutcome::completed(kept);
}

} // namespace shrinkwell::ValidatedCopy
