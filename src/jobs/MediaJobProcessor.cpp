#include "jobs/MediaJobProcessor.h"

#include "archive/OutputName.h"
#include "jobs/JobJournal.h"
#include "jobs/JobProblems.h"
#include "jobs/LocalVideoJob.h"
#include "jobs/OutputPlanner.h"
#include "jobs/library/CopySteps.h"
#include "jobs/library/LibraryVideoJob.h"
#include "jobs/ValidatedCopy.h"
#include "jobs/library/PhotoJob.h"
#include "photo/PhotoEncoderError.h"
#include "queue/JournalLocks.h"
#include "runtime/AtomicFile.h"
#include "runtime/Disks.h"
#include "runtime/FreedMemory.h"
#include "runtime/NotPlaced.h"
#include "runtime/Utf8.h"
#include "runtime/WorkFolder.h"
#include "tools/MediaProbe.h"
#include "tools/Shell.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/live/LivePhotoError.h"
#include "video/transcode/TranscodeError.h"

#include <algorithm>

namespace shrinkwell {
namespace fs = std::filesystem;

namespace {

bool isPhotoKind(const EncodeJob& job) {
    return job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto;
}

// Whether a leftover path is one file or a folder to remove with all it holds.
enum class LeftoverKind { file, folder };

void removeQuietly(const std::optional<fs::path>& path, LeftoverKind kind = LeftoverKind::file) {
    if (!path) return;
    std::error_code ignored;
    if (kind == LeftoverKind::folder) fs::remove_all(*path, ignored);
    else fs::remove(*path, ignored);
}

// `told`: the reason is a refused move's sentence, which tells of the copy and the original already.
// Every file of the original that stays behind is named: a Live Photo leaves its still beside its video.
std::string notSavedSentence(const std::vector<std::string>& paths, const std::string& reason, bool told) {
    std::string kept = paths.size() > 1 ? " They are kept at " : " It is kept at ";
    for (std::size_t i = 0; i < paths.size(); ++i)
        kept += (i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ") + paths[i];
    kept += ".";
    if (told) return reason + kept;
    return "The copy passed validation, but the original could not be saved to Originals (" + reason + ")." + kept;
}

} // namespace

MediaJobProcessor::OriginalNotSaved::OriginalNotSaved(std::string path, std::string reason)
    : Error(notSavedSentence({path}, reason, false)), path_(path), reason_(std::move(reason)), paths_{std::move(path)} {}

MediaJobProcessor::OriginalNotSaved::OriginalNotSaved(std::string path, const std::exception& cause)
    : OriginalNotSaved(std::vector<std::string>{std::move(path)}, cause) {}

MediaJobProcessor::OriginalNotSaved::OriginalNotSaved(std::vector<std::string> paths, const std::exception& cause)
    : Error(notSavedSentence(paths, cause.what(), dynamic_cast<const JournalLocks::MoveRefused*>(&cause))),
      path_(paths.empty() ? std::string() : paths.front()), reason_(cause.what()), paths_(std::move(paths)),
      told_(dynamic_cast<const JournalLocks::MoveRefused*>(&cause)) {
    if (const auto* file = dynamic_cast<const FileError*>(&cause)) fileError_ = *file;
}

std::string MediaJobProcessor::OriginalNotSaved::toldWith(const std::string& reason) const {
    return notSavedSentence(paths_, reason, told_);
}

MediaJobProcessor::MediaJobProcessor(ToolchainProvider toolchain, std::shared_ptr<EncoderGovernor> governor,
                                     Options options)
    : toolchain_(std::move(toolchain)), governor_(std::move(governor)), options_(std::move(options)) {}

std::string MediaJobProcessor::missingTools() {
    return "ffmpeg, ffprobe or exiftool was not found. " + Shell::missingToolsAdvice();
}

std::string MediaJobProcessor::notRegularFile(const fs::path& path) { return MediaProbe::notRegularFile(path); }

std::string MediaJobProcessor::shownName(const EncodeJob& job) {
    if (!job.snapshot.filename.empty()) return job.snapshot.filename;
    return job.source.isPhotos() ? job.source.value : fs::path(job.source.value).filename().string();
}

namespace {

// The export folder goes with the job, unless the job's sentence says a file in it is kept there.
void removeExportFolder(const MediaJobProcessor::Context& context, const JobOutcome& outcome) {
    if (!context.exportFolder) return;
    const std::string inside = context.exportFolder->native() + "/";
    auto names = [&](const std::string& text) { return text.find(inside) != std::string::npos; };
    if (const auto* failed = std::get_if<JobOutcome::Failed>(&outcome.value))
        if (names(failed->message) || std::any_of(failed->warnings.begin(), failed->warnings.end(), names)) return;
    std::error_code ignored;
    fs::remove_all(*context.exportFolder, ignored);
}

} // namespace

JobOutcome MediaJobProcessor::process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) {
    const std::string item = JobJournal::itemKey(job);
    Task tidying;
    {
        std::lock_guard lock(runs_.mutex);
        runs_.items.insert(item);
        runs_.jobs.insert(job.id);
        tidying = runs_.lastTidying;
    }
    // What jobs that left before this run began left behind goes first: a copy of theirs would take
    // the name this run's copy needs. The removal reads journals and ends on its own.
    if (tidying.valid()) tidying.wait();
    Context context;
    JobOutcome outcome = processIn(context, job, update, stop);
    removeExportFolder(context, outcome);
    std::lock_guard lock(runs_.mutex);
    runs_.items.erase(runs_.items.find(item));
    runs_.jobs.erase(runs_.jobs.find(job.id));
    // The jobs of this item that left while it ran: their lines are no longer beside a live run's.
    if (!runs_.items.contains(item))
        if (auto waiting = runs_.leftDuringRun.extract(item)) tidyAfter(std::move(waiting.mapped()));
    return outcome;
}

JobOutcome MediaJobProcessor::processIn(Context& context, const EncodeJob& job, const UpdateFn& update,
                                        std::stop_token stop) {
    try {
        // A job whose result could not be recorded must not start changing anything.
        if (auto problem = JobJournal::notWritable(job, [this](const fs::path& p) { return freeSpace(p); }))
            return JobOutcome::failed(*problem);
        if (auto adopted = ValidatedCopy::adopt(job)) return *adopted;
        // A copy or archive that an earlier run of the job (killed, or failed after its copy was in
        // place) left unfinished would take the name this run needs.
        JobJournal::removeUnfinishedPlacings(job, job.addedAt, options_.journalLocks.get());
        // The photo paths need none of the external tools, so they are told apart first.
        if (job.source.isPhotos() && isPhotoKind(job)) {
            JobOutcome outcome = PhotoJob{*this}.run(job, job.source.value, context, update, stop);
            // The decoded pictures and the encoder's frames are freed by now: their pages go back to
            // the system rather than staying with the thread's arena through the rest of the run.
            returnFreedMemory();
            return outcome;
        }
        const std::optional<Toolchain> tools = toolchain_ ? toolchain_() : std::nullopt;
        if (!tools) return JobOutcome::failed(missingTools());
        if (job.source.isPhotos())
            return LibraryVideoJob{*this, *tools}.run(job, job.source.value, context, update, stop);
        // A file source is a video job whatever kind it was queued with.
        if (auto stopped = localFileChecks(job)) return *stopped;
        if (update) update(JobUpdate{.stage = "Reading the file"});
        return LocalVideoJob{*this, *tools}.processFile(job, fs::path(job.source.value), context, update, stop);
    } catch (...) {
        return handle(std::current_exception(), job, context, stop);
    }
}

std::optional<JobOutcome> MediaJobProcessor::localFileChecks(const EncodeJob& job) {
    std::error_code ec;
    if (!fs::exists(job.source.value, ec))
        return JobOutcome::failed(JobProblems::sourceGone(fs::path(job.source.value)));
    // Opening a FIFO or a device blocks until a writer comes, and no stop request reaches it.
    if (!fs::is_regular_file(job.source.value, ec))
        return JobOutcome::failed(notRegularFile(fs::path(job.source.value)));
    if (auto done = JobJournal::interruptedResult(job)) return JobOutcome::completed(std::move(*done));
    if (job.ignoreJournal) return std::nullopt;
    if (JobJournal::of(job).completedAssetIdentifiers().contains(JobJournal::itemKey(job)))
        return JobOutcome::skipped(alreadyProcessed);
    if (OutputName::isCompressed(job.snapshot.filename)) return JobOutcome::skipped(alreadyACopy);
    return std::nullopt;
}

void MediaJobProcessor::left(std::vector<std::unique_ptr<EncodeJob>> jobs) {
    std::lock_guard lock(runs_.mutex);
    std::erase_if(jobs, [&](std::unique_ptr<EncodeJob>& job) {
        std::string item = JobJournal::itemKey(*job);
        if (!runs_.items.contains(item)) return false;
        runs_.leftDuringRun[std::move(item)].push_back(std::move(job));
        return true;
    });
    if (!jobs.empty()) tidyAfter(std::move(jobs));
}

void MediaJobProcessor::removeLeftBeside(const EncodeJob& job) const {
    std::vector<EncodeJob> others;
    {
        std::lock_guard lock(runs_.mutex);
        if (const auto left = runs_.leftDuringRun.find(JobJournal::itemKey(job)); left != runs_.leftDuringRun.end())
            for (const auto& other : left->second)
                if (!runs_.jobs.contains(other->id)) others.push_back(*other);
    }
    if (!others.empty()) JobJournal::removeUnfinishedPlacings(others, nullptr);
}

fs::path MediaJobProcessor::takeFreedName(const EncodeJob& job, const fs::path& output, const fs::path& wanted,
                                         const std::vector<fs::path>& beside) const {
    if (output == wanted) return output;
    removeLeftBeside(job);
    std::vector<std::pair<fs::path, fs::path>> moves{{output, wanted}};
    for (const auto& file : beside) {
        const fs::path to = OutputPlanner::namedAfter(file, output, wanted);
        if (to == file) return output;
        moves.emplace_back(file, to);
    }
    // Asked before any move files its line: a line for a move that then fails would name a file
    // that never took the name. Mostly the names stay taken (the job that held them is still listed).
    for (const auto& move : moves)
        if (OutputPlanner::existsOnDisk(move.second)) return output;
    // The files move together or not at all: one left under the second name would part the copy. A
    // move that fails voids its line, and those done go back and void theirs, so that the journal
    // tells of no move that did not stay and the copy is checked where it is.
    std::vector<std::vector<Journal::Record>> done;
    std::exception_ptr refused;
    try {
        for (const auto& [from, to] : moves)
            done.push_back(JobJournal::place(job, from, to, [&, &to = to] {
                if (options_.beforeTakingName) options_.beforeTakingName(to);
            }));
        return wanted;
    } catch (const JournalLocks::MoveRefused&) {
        refused = std::current_exception(); // told once the copy is whole again
    } catch (const std::exception&) {
    }
    for (; !done.empty(); done.pop_back()) {
        const auto& [from, to] = moves[done.size() - 1];
        try {
            JobJournal::putBack(job, from, to, done.back());
        } catch (const std::exception& e) {
            // The copy's files are parted: another file took the second name meanwhile, or the
            // system refused the move back. Either way the copy at the second name is not this run's.
            const auto* file = dynamic_cast<const FileError*>(&e);
            if (file && file->error() == EEXIST) throw JobProblems::Problem(JobProblems::copyNotInPlace(from));
            throw NotPlaced(from, e);
        }
    }
    if (refused) std::rethrow_exception(refused);
    return output;
}

void MediaJobProcessor::tidyAfter(std::vector<std::unique_ptr<EncodeJob>> jobs) {
    // Shared, as the pool's work is copyable; the jobs are freed on the worker.
    auto leaving = std::make_shared<std::vector<std::unique_ptr<EncodeJob>>>(std::move(jobs));
    runs_.lastTidying = tidying_.submit([leaving, locks = options_.journalLocks](std::stop_token) {
        JobJournal::removeUnfinishedPlacings(*leaving, locks.get());
        CopySteps::removeKeptExports(*leaving);
    });
}

JobOutcome MediaJobProcessor::handle(std::exception_ptr failure, const EncodeJob& job, const Context& context,
                                     std::stop_token stop) const {
    enum class Kind { cancelled, originalNotSaved, keepOriginal, unreadable, told, other };
    Kind kind = Kind::other;
    std::string description = "The job ended with an unexpected failure. Use Retry to try it again.";
    std::optional<JobOutcome::Result> unrecorded;
    const FreeSpace free = [this](const fs::path& p) { return freeSpace(p); };
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const CancelledError&) {
        kind = Kind::cancelled;
    } catch (const ValidatedCopy::NotRecorded& e) {
        kind = Kind::told;
        description = e.what();
        unrecorded = e.result();
    } catch (const OriginalNotSaved& e) {
        kind = Kind::originalNotSaved;
        description = e.fileError() ? e.toldWith(JobProblems::withRoom(*e.fileError(), free)) : e.what();
    } catch (const NotPlaced& e) {
        kind = Kind::told;
        description = JobProblems::copyNotPlaced(shownName(job), job.options.compressedDirectory, e, free);
    } catch (const JobProblems::Problem& e) {
        kind = Kind::told;
        description = e.what();
    } catch (const AdaptiveQualityError& e) {
        if (e.kind() == AdaptiveQualityError::Kind::keepOriginal) kind = Kind::keepOriginal;
        description = e.what();
    } catch (const TranscodeError& e) {
        description = e.kind() == TranscodeError::Kind::noResolution ? JobProblems::noResolution(shownName(job)) : e.what();
    } catch (const ToolError& e) {
        description = e.kind() == ToolError::Kind::failed ? JobProblems::toolFailed(e.tool(), e.text(), shownName(job))
                                                          : e.what();
    } catch (const PhotoEncoderError& e) {
        if (e.kind() == PhotoEncoderError::Kind::unreadable) kind = Kind::unreadable;
        description = kind == Kind::unreadable ? JobProblems::unreadablePhoto(shownName(job)) : e.what();
    } catch (const LivePhotoError& e) {
        if (e.kind() == LivePhotoError::Kind::photoUnreadable) kind = Kind::unreadable;
        description = kind == Kind::unreadable ? JobProblems::unreadablePhoto(shownName(job)) : e.what();
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
    }
    // Our export's name means nothing to the user, except where the sentence says where it was kept.
    if (context.temporaryOriginal && kind != Kind::originalNotSaved)
        description = JobProblems::shownAs(description, *context.temporaryOriginal, shownName(job));
    // Whatever a stopped job threw on its way out, the user asked for it to stop.
    if (kind == Kind::cancelled || (stop.stop_requested() && !unrecorded)) {
        cleanUp(context, ExportFiles::remove);
        // A stop after the copy was moved into place: the job did not finish, so the copy is nobody's.
        JobJournal::removeUnfinishedPlacings(job, context.started);
        return JobOutcome::cancelled();
    }
    cleanUp(context, kind == Kind::originalNotSaved ? ExportFiles::keep : ExportFiles::remove);
    const Journal journal = JobJournal::of(job);
    if (kind == Kind::keepOriginal) {
        journal.append(JobJournal::record(job, Journal::skipped, description));
        return JobOutcome::skipped(description);
    }
    std::vector<fs::path> folders{job.options.compressedDirectory, job.options.originalsDirectory};
    folders.emplace_back(job.options.temporaryDirectory ? fs::path(*job.options.temporaryDirectory) : WorkFolder::location());
    folders.push_back(fs::path(job.options.journalPath).parent_path());
    if (kind == Kind::other)
        if (auto full = JobProblems::fullDisk(description, folders, free)) description = *full;
    Journal::Record line = JobJournal::record(job, Journal::error, description);
    // Only a file that cannot be read settles its photo; every other failure may pass on another run.
    if (kind == Kind::unreadable) line.fileVerdict = true;
    journal.append(line);
    JobOutcome outcome = JobOutcome::failed(description);
    std::get<JobOutcome::Failed>(outcome.value).unrecorded = std::move(unrecorded);
    return outcome;
}

void MediaJobProcessor::cleanUp(const Context& context, ExportFiles exportFiles) {
    removeQuietly(context.partial);
    if (exportFiles == ExportFiles::keep) return;
    removeQuietly(context.temporaryOriginal);
    removeQuietly(context.temporaryCompanion);
    removeQuietly(context.temporaryDirectory, LeftoverKind::folder);
}

std::optional<Toolchain> MediaJobProcessor::tools() const {
    return toolchain_ ? toolchain_() : std::nullopt;
}

std::optional<DiskRoom> MediaJobProcessor::freeSpace(const fs::path& path) const {
    return options_.freeSpace ? options_.freeSpace(path) : roomOn(path);
}

} // namespace shrinkwell
