/*
 * Carries a library item's copy through the steps between the first look at the journal and the
 * file standing under its final name. A job first asks the journal whether it may go on, then
 * exports into its own folder, plans a name, writes under a partial name, and ends in a move into
 * place or a rejection. The context passed along holds the export folder and the partial, so the
 * clean-up calls here know what to remove. Steps that end a job file their journal line themselves
 * and return the outcome, which the caller passes on.
 */
#include "jobs/library/CopySteps.h"

#include "archive/OutputName.h"
#include "jobs/JobJournal.h"
#include "jobs/JobProblems.h"
#include "jobs/VideoEncode.h"
#include "jobs/library/EditedCopyFinish.h"
#include "library/ImportCopy.h"
#include "model/media/SpaceSaving.h"
#include "runtime/AtomicFile.h"
#include "runtime/MadePaths.h"
#include "runtime/NotPlaced.h"
#include "runtime/ScratchFolder.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Text.h"
#include "runtime/Uuid.h"
#include "runtime/WorkFolder.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <ranges>
#include <system_error>

namespace shrinkwell::CopySteps {

namespace fs = std::filesystem;

std::optional<JobOutcome> journalChecks(const EncodeJob& job, const std::string& identifier, const char* importedEarlier,
                                        const char* alreadyACopy) {
    // A result the journal kept from an interrupted run comes before the skip checks, so such a
    // job ends as completed and not as skipped.
    if (auto done = JobJournal::interruptedResult(job)) return JobOutcome::completed(std::move(*done));
    const Journal journal = JobJournal::of(job);
    if (journal.importedCopyIdentifiers().contains(identifier)) return JobOutcome::skipped(importedEarlier);
    // From here on the checks give way to `ignoreJournal`, the file name test included; the two
    // checks above do not.
    if (job.ignoreJournal) return std::nullopt;
    if (journal.completedAssetIdentifiers().contains(identifier))
        return JobOutcome::skipped(MediaJobProcessor::alreadyProcessed);
    if (OutputName::isCompressed(job.snapshot.filename)) return JobOutcome::skipped(alreadyACopy);
    return std::nullopt;
}

void sendUpdate(const JobProcessing::UpdateFn& update, JobUpdate message) {
    if (update) update(message);
}

fs::path withExtension(const fs::path& path, const std::string& extension) {
    // The path is changed on a local copy. replace_extension adds the dot when `extension` comes
    // without one, and an empty string takes the extension off.
    auto changed = path;
    return changed.replace_extension(extension);
}

fs::path partialOf(const fs::path& output, const std::string& extension) {
    fs::path partial = withExtension(output, "." + makeUuid().substr(0, 8) + ".partial." + extension);
    // Noted before anything is written under the name, so the record knows the partial even if the
    // run ends halfway through the writing.
    MadePaths::noteMade(partial, MadePaths::Kind::file);
    return partial;
}

namespace {

constexpr std::string_view exportPrefix = "export-";

} // namespace

fs::path exportFolder(const EncodeJob& job, MediaJobProcessor::Context& context) {
    // Later calls return here, so all exports of one job share a folder and its hold.
    if (context.exportFolder) return *context.exportFolder;
    // A job's own work folder is the output root's Temp, which may be the user's folder: the export
    // folder is private from the start, and the folder around it is left as the user keeps it.
    const auto& own = job.options.temporaryDirectory;
    const fs::path folder =
        WorkFolder::makePrivateIn(own ? fs::path(*own) : WorkFolder::ensure(), std::string(exportPrefix) + makeUuid());
    // Set only once the folder exists: if making it throws, the context stays empty and a later
    // call tries again. The hold is stored beside the path so that it outlives this call.
    context.exportFolder = folder;
    context.exportFolderHold = TemporaryFiles::hold(folder);
    return folder;
}

// Works in two passes: the errors and warnings of the departed jobs are gathered by work folder,
// then one sweep over those folders removes the export folders that a sentence mentions. Without a
// record of made paths nothing is removed.
void removeKeptExports(JobsView jobs) {
    const auto record = MadePaths::current();
    if (!record) return;
    std::map<fs::path, std::vector<std::string>> said; // work folder: the sentences of its jobs
    for (const auto& job : jobs) {
        // Jobs without a work folder of their own are passed over, and so are jobs with neither an
        // error nor a warning, since no sentence could name a folder.
        if (!job.options.temporaryDirectory || (!job.run.error && job.result.warnings.empty())) continue;
        // Normalized so that two spellings of one folder share a key, and so that the key can
        // equal the parent path the filter below looks up.
        fs::path folder = fs::path(*job.options.temporaryDirectory).lexically_normal();
        if (!folder.has_filename()) folder = folder.parent_path(); // "Temp/" is "Temp"
        auto& texts = said[folder];
        if (job.run.error) texts.push_back(*job.run.error);
        texts.insert(texts.end(), job.result.warnings.begin(), job.result.warnings.end());
    }
    if (said.empty()) return;
    MadePaths::Sweep sweep;
    for (const auto& folder : said | std::views::keys) sweep.folders.push_back(folder);
    // The filter refers to `said` and does not copy it, so the sweep has to run before this
    // function returns.
    sweep.only = [&said](const fs::path& item) {
        const auto texts = said.find(item.parent_path());
        if (texts == said.end() || !item.filename().native().starts_with(exportPrefix)) return false;
        // The closing slash makes the match end at a whole folder name: a sentence about
        // "/t/export-12/a.mov" contains "/t/export-1" but not "/t/export-1/", so the shorter-named
        // folder is left alone.
        const std::string inside = item.native() + "/";
        return std::ranges::any_of(texts->second,
                                   [&](const std::string& text) { return text.find(inside) != std::string::npos; });
    };
    record->sweep(sweep);
}

void removeFolderQuietly(const fs::path& folder) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

JobOutcome keptAsIs(const EncodeJob& job, const MediaJobProcessor::Context& context, const std::string& said) {
    // An exported original lies under a temporary path, so the sentence is reworded with the job's
    // shown name. The journal line and the returned skip carry the same text.
    const std::string reason = context.temporaryOriginal
                                   ? JobProblems::shownAs(said, *context.temporaryOriginal, MediaJobProcessor::shownName(job))
                                   : said;
    JobJournal::of(job).append(JobJournal::record(job, Journal::skipped, reason));
    MediaJobProcessor::cleanUp(context, MediaJobProcessor::ExportFiles::remove);
    return JobOutcome::skipped(reason);
}

JobOutcome keptAsIs(const EncodeJob& job, const MediaJobProcessor::Context& context, const PhotoEncoderError& refusal) {
    // The explicit string picks the overload above, which returns a skip; that is what lets
    // std::get take the Skipped alternative without throwing.
    auto outcome = keptAsIs(job, context, std::string(refusal.what()));
    std::get<JobOutcome::Skipped>(outcome.value).forGood = true;
    return outcome;
}

std::variant<fs::path, JobOutcome> planOutput(const EncodeJob& job, const MediaJobProcessor::Context& context,
                                              const fs::path& wanted, const OutputPlanner::Beside& beside) {
    // The policy is applied to the wanted name together with its `beside` names. On a skip,
    // `decision.path` is the file the message reports as existing.
    const auto decision = OutputPlanner::resolve(wanted, job.options.collisionPolicy, OutputPlanner::existsOnDisk, beside);
    if (decision.kind == OutputPlanner::Decision::Kind::skip)
        return keptAsIs(job, context, VideoEncode::alreadyExists(decision.path));
    return decision.path;
}

std::variant<fs::path, JobOutcome> planEditedCopy(const EncodeJob& job, const MediaJobProcessor::Context& context,
                                                  const fs::path& wanted, const EditExport& exported,
                                                  const OutputPlanner::Beside& more) {
    // The names are worked out anew for each output the planner asks about, so the edit files
    // follow the candidate's stem. `more` is called without a check and must be callable.
    return planOutput(job, context, wanted, [&](const fs::path& output) {
        auto names = more(output);
        for (const auto& resource : exported.resources)
            if (auto name = EditedCopyFinish::editFileName(output, resource.type, resource.path)) names.push_back(*name);
        return names;
    });
}

JobOutcome rejectCopy(const EncodeJob& job, MediaJobProcessor::Context& context, const Rejection& rejection) {
    std::error_code ignored;
    fs::remove(rejection.rejected, ignored);
    fs::rename(rejection.partial, rejection.rejected, ignored);
    // The context forgets the partial before the clean-up, because the file now belongs under its
    // rejected name and is no longer a work file.
    context.partial.reset();
    MediaJobProcessor::cleanUp(context, MediaJobProcessor::ExportFiles::remove);
    auto line = JobJournal::record(job, Journal::validationFailed);
    line.sourceSize = rejection.sourceBytes;
    line.destinationSize = rejection.outputBytes;
    line.elapsedSeconds = rejection.elapsed;
    line.errors = rejection.problems;
    JobJournal::of(job).append(line);
    return JobOutcome::failed("Validation failed: " + joined(rejection.problems, "; ") + ". The original is untouched; the rejected " +
                              rejection.noun + " is kept as " + rejection.rejected.filename().string() + " for inspection.");
}

namespace {

// The copy made beside `output` is the first step of its move into place, and fails as that move.
void copyBeside(const fs::path& from, const fs::path& beside, const fs::path& output) {
    try {
        AtomicFile::copyNoReplace(from, beside);
    } catch (const std::exception& e) {
        throw NotPlaced(output, e);
    }
}

} // namespace

void putInPlace(const EncodeJob& job, const fs::path& from, const fs::path& output, CollisionPolicy policy, Placing placing) {
    // Only the overwrite policy clears the name beforehand; under the others a file already there
    // is left alone.
    if (policy == CollisionPolicy::overwrite) removeQuietly(output);
    // The line names the very file that takes the name: a copy is made beside the output first, and a
    // move that crosses disks makes a new file there, which the move files before it takes the name.
    const fs::path placed = placing == Placing::copy ? TemporaryFiles::beside(output, TemporaryFiles::Kind::copy) : from;
    try {
        if (placing == Placing::copy) copyBeside(from, placed, output);
        JobJournal::place(job, placed, output);
    } catch (...) {
        // Only the copy made here is removed after a failure. For a move `placed` is `from`
        // itself, the caller's file, which must survive.
        if (placing == Placing::copy) removeQuietly(placed);
        throw;
    }
}

void addOriginalToAlbum(const JobOptions& options, const std::string& identifier, const std::string& noun, Extras& extras) {
    // Both options are compared with true, so an unset import counts as no import and the album is
    // filled without a verification. With an import, an unset `importVerified` keeps the original
    // out just as false does.
    if (!options.addToAlbum || (options.importIntoPhotos == true && extras.importVerified != true)) return;
    try {
        PhotoLibraryService::addAssets({identifier}, options.albumName);
        extras.originalInAlbum = true;
    } catch (const std::exception& e) {
        extras.warnings.push_back("could not add the " + noun + " to the \u201c" + options.albumName + "\u201d album: " + e.what());
    }
}

void recordSavedOriginals(Extras& extras, const std::vector<fs::path>& saved) {
    if (!saved.empty()) extras.originalPath = saved.front().string();
    // The list and the byte count are set even when nothing was saved, so an empty result reads as
    // zero files and 0 bytes, not as unknown. A negative size counts as 0: sizes of 3000 and -1
    // add up to 3000.
    extras.originalPaths.emplace();
    extras.archivedBytes = 0;
    for (const auto& path : saved) {
        extras.originalPaths->push_back(path.string());
        *extras.archivedBytes += std::max<std::int64_t>(SpaceSaving::fileSize(path), 0);
    }
}

} // namespace shrinkwell::CopySteps
