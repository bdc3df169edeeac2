/*
 * Finishes a copy that carries its photo's edit once its main file has its planned name. The edit
 * files are put beside it and the originals saved first; then, under the processor's library lock,
 * the name is settled, the copy imported and its edit and kind checked. Problems found by the
 * import fail the job but leave the files on disk, while success adds up the sizes and decides
 * whether the output stays. The list of companions grows along the way and has to follow the copy
 * through a rename and a removal.
 */
#include "jobs/library/EditedCopyFinish.h"

#include "jobs/JobJournal.h"
#include "jobs/OriginalSaving.h"
#include "jobs/OutputPlanner.h"
#include "jobs/ValidatedCopy.h"
#include "jobs/library/CopyImport.h"
#include "jobs/library/CopySteps.h"
#include "model/media/MediaKind.h"
#include "model/photos/LivePairSizes.h"
#include "runtime/AtomicFile.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Text.h"
#include "video/transcode/VideoKindRules.h"

#include <cerrno>
#include <utility>

namespace shrinkwell {

namespace {

namespace fs = std::filesystem;
using Extras = MediaJobProcessor::SuccessExtras;

// The names were planned free, so a file found at one now is someone else's: it is replaced only
// when the job was told to overwrite; otherwise the job fails before any edit file is written.
void keepBeside(const EncodeJob& job, const std::vector<std::pair<fs::path, fs::path>>& files, CollisionPolicy policy) {
    // All names are checked before the first copy is made, so a name taken by someone else does
    // not leave half of the edit files behind.
    for (const auto& [from, to] : files) {
        if (policy == CollisionPolicy::overwrite) removeQuietly(to);
        else if (OutputPlanner::existsOnDisk(to)) throwFileError("copy to", to, EEXIST);
    }
    // The skip policy is passed whatever the job's own, because overwriting was dealt with above:
    // a file that turns up in between is then not removed.
    for (const auto& [from, to] : files) CopySteps::putInPlace(job, from, to, CollisionPolicy::skip, CopySteps::Placing::copy);
}

void saveOriginals(const EncodeJob& job, const std::string& identifier, const photos::Asset& asset,
                   const std::vector<fs::path>& originals, Extras& extras) {
    std::vector<fs::path> saved;
    try {
        saved = OriginalSaving::storeOriginal(originals, asset, identifier, job);
    } catch (const std::exception& e) {
        // Any failure becomes OriginalNotSaved with the first original's path, or an empty path
        // when there were none, so the caller can tell it from other errors.
        throw MediaJobProcessor::OriginalNotSaved(originals.empty() ? std::string() : originals.front().string(), e);
    }
    CopySteps::recordSavedOriginals(extras, saved);
}

// The copy's files named after `output` now that they moved to it.
void renameFiles(EditedCopyFinish::Copy& copy, std::vector<fs::path>& companions, const fs::path& output) {
    // The old output is captured by value, and `copy.output` changes last, so each file is renamed
    // against the same old name.
    const auto moved = [from = copy.output, &output](fs::path& file) { file = OutputPlanner::namedAfter(file, from, output); };
    moved(copy.main);
    if (copy.pairedVideo) moved(*copy.pairedVideo);
    for (auto& part : copy.parts) moved(part.path);
    for (auto& file : companions) moved(file);
    copy.output = output;
}

JobOutcome failure(const EncodeJob& job, const std::string& message, const Extras& extras) {
    JobJournal::of(job).append(JobJournal::record(job, Journal::error, message));
    // The warnings gathered so far go with the failure, so a note made before the import is not
    // lost.
    return JobOutcome::failed(message, extras.warnings);
}

} // namespace

// For the output "IMG_1.heic", a full-size photo "Render.HEIC" becomes "IMG_1.edited.heic", a
// full-size video "Render.MOV" becomes "IMG_1.edited.mov", and the adjustment data becomes
// "IMG_1.AAE". Other types get no file beside the copy. The photo and the paired video of a Live
// Photo share the stem and are told apart by extension.
std::optional<fs::path> EditedCopyFinish::editFileName(const fs::path& output, int type, const fs::path& file) {
    const std::string stem = output.stem().string();
    if (type == ResourceType::fullSizePhoto || type == ResourceType::fullSizeVideo || type == ResourceType::fullSizePairedVideo) {
        std::string extension = file.extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        return output.parent_path() / (stem + ".edited." + asciiLowercased(extension));
    }
    if (type == ResourceType::adjustmentData) return output.parent_path() / (stem + ".AAE");
    return std::nullopt;
}

std::vector<fs::path> EditedCopyFinish::editFileNames(const fs::path& output, const std::vector<PhotoEditTransfer::Part>& parts) {
    std::vector<fs::path> names;
    for (const auto& part : parts)
        if (auto name = editFileName(output, part.type, part.path)) names.push_back(*name);
    return names;
}

void EditedCopyFinish::removeEditDirectory(MediaJobProcessor::Context& context) {
    if (!context.temporaryDirectory) return;
    CopySteps::removeFolderQuietly(*context.temporaryDirectory);
    // Forgotten once removed, so a second call does nothing.
    context.temporaryDirectory.reset();
}

JobOutcome EditedCopyFinish::finishEdited(const EncodeJob& job, const std::string& identifier, const photos::Asset& asset,
                                          Copy copy, MediaJobProcessor::Context& context,
                                          const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    const auto& options = job.options;
    std::vector<fs::path> companions = copy.companions;
    std::vector<std::pair<fs::path, fs::path>> editFiles;
    for (const auto& part : copy.parts) {
        if (auto name = editFileName(copy.output, part.type, part.path)) editFiles.emplace_back(part.path, *name);
    }
    // Placed before the originals are saved and the library is touched, so a taken name ends the
    // job early.
    keepBeside(job, editFiles, options.collisionPolicy);
    for (const auto& file : editFiles) companions.push_back(file.second);

    Extras extras;
    // Runs before the lock is taken, and a failure here throws, so nothing is imported when the
    // originals could not be saved.
    if (options.keepsOriginals()) saveOriginals(job, identifier, asset, copy.originals, extras);
    if (auto note = PhotoEditTransfer::foreignEditorNote(copy.adjustment)) extras.warnings.insert(extras.warnings.begin(), *note);

    CopySteps::sendUpdate(update, {.stage = "Waiting for the library"});
    {
        // Held to the end of this block, the early failure return included, so renaming, import
        // and album change happen as one turn at the library.
        AsyncMutex::Held held(processor.libraryAccess());
        // The processor may answer with another name than the planned one. All paths must follow
        // before the check and the import below, which use them.
        if (const auto output = processor.takeFreedName(job, copy.output, copy.wanted, companions); output != copy.output)
            renameFiles(copy, companions, output);
        ValidatedCopy::checkPlaced(job, copy.output, context.started);
        if (options.importIntoPhotos == true)
            CopyImport::importCopy(copy.main, asset, identifier, job, extras, update, copy.pairedVideo,
                                   CopyImport::EditImport{copy.parts, copy.adjustment}, copy.kind, {stop, clock});

        const bool editFailed = !extras.editIssues.empty();
        // Kind issues count only when the copy had a kind to keep; edit issues count in either
        // case.
        const bool kindFailed = copy.kind && !extras.kindIssues.empty();
        if (editFailed || kindFailed) {
            std::string message;
            if (copy.kind) {
                // With a kind, both sorts of issue go into one message, the kind's first.
                auto issues = extras.kindIssues;
                issues.insert(issues.end(), extras.editIssues.begin(), extras.editIssues.end());
                message = VideoKindTransfer::failureMessage(*copy.kind, issues);
            } else {
                message = "The copy in the library did not keep the edits: " + joined(extras.editIssues, "; ") +
                          ". The original is untouched. Delete the copy from the library; its files stay in the Compressed folder.";
            }
            // Only the work folder goes; the copy and its companions stay, as the message tells
            // the user.
            removeEditDirectory(context);
            return failure(job, message, extras);
        }

        CopySteps::addOriginalToAlbum(options, identifier, "photo", extras);
    }
    // Kept until now because the import was given the parts' paths, which may lie in this folder.
    // The totals below use the sizes noted in the parts.
    removeEditDirectory(context);

    const auto totals = PhotoEditTransfer::totals(copy.parts);
    std::optional<LivePairSizes> pairSizes;
    // Other kinds leave the pair sizes unset.
    if (job.kind == MediaKind::livePhoto) {
        std::vector<LivePairSizes::Resource> resources;
        for (const auto& part : copy.parts) resources.push_back({part.type, part.filename, part.sourceBytes, part.bytes});
        pairSizes = LivePairSizes::resources(resources);
    }

    const bool outputKept = ValidatedCopy::copyStays(options, extras, copy.output);

    // Warnings from the encoding come first, then those of saving, import and album.
    auto warnings = copy.encodingWarnings;
    warnings.insert(warnings.end(), extras.warnings.begin(), extras.warnings.end());
    auto result = ValidatedCopy::finish(job, {copy.output, totals.source, totals.copy, copy.elapsed, outputKept, warnings}, extras,
                                        context.started);
    result.pairSizes = pairSizes;

    // The companions share the copy's fate: when the output does not stay, the edit files and the
    // caller's own companions are removed too.
    if (!outputKept)
        for (const auto& file : companions) removeQuietly(file);
    return JobOutcome::completed(result);
}

} // namespace shrinkwell
