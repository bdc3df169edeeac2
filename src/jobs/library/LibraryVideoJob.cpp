/*
 * Takes one video of the photo library to a compressed copy. The first method settles what can be
 * settled early and picks the road: stop, hand an edited clip to EditedVideo, or export and
 * encode. The encode gets a callback for the moment a copy is in place, which stores the original
 * and then works under the library lock on the copy's name, its check and its import. The context
 * names the exported file while the job has to remove it, and the flag originalSaved tells the
 * encode step whether that file now belongs to the archive.
 */
#include "jobs/library/LibraryVideoJob.h"

#include "jobs/AsyncMutex.h"
#include "jobs/CancellableAwait.h"
#include "jobs/OriginalSaving.h"
#include "jobs/ValidatedCopy.h"
#include "jobs/VideoEncode.h"
#include "jobs/library/CopyImport.h"
#include "jobs/library/CopySteps.h"
#include "jobs/library/EditedVideo.h"
#include "library/OriginalExport.h"
#include "library/PhotoLibraryService.h"
#include "model/media/VideoOriginalFiles.h"
#include "runtime/Cancellation.h"
#include "runtime/Error.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Uuid.h"
#include "video/transcode/VideoKindRules.h"

#include <set>
#include <system_error>

namespace shrinkwell {

namespace {

namespace fs = std::filesystem;
using Extras = MediaJobProcessor::SuccessExtras;

// Reduces the resources to their distinct type numbers: two resources of one type give one entry,
// and an empty list gives an empty set.
std::set<int> typesOf(const PhotoLibraryService::Resources& resources) {
    std::set<int> types;
    for (const auto& resource : resources) types.insert(resource.type);
    return types;
}

// The camera's original exported beside an edited clip; the folder goes on every way out.
std::vector<fs::path> exportCameraOriginal(const PhotoLibraryService::Resources& companions,
                                           const std::string& identifier, const fs::path& folder,
                                           const fs::path& exported, std::stop_token stop) {
    try {
        // The work is given copies of what it reads: a cancelled job leaves before the work ends.
        auto files = CancellableAwait::value<std::vector<fs::path>>(
            [companions, identifier, folder](std::stop_token) {
                return PhotoLibraryService::exportOriginalCompanions(companions, identifier, folder);
            },
            stop, [folder](std::vector<fs::path>&) { CopySteps::removeFolderQuietly(folder); });
        // A stop requested just as the export finished is caught here, inside the try, so the
        // handler below still removes the folder.
        checkCancelled(stop);
        return files;
    } catch (const CancelledError&) {
        // Handled apart from other exceptions so that a cancelled job leaves as cancelled and not
        // as OriginalNotSaved.
        CopySteps::removeFolderQuietly(folder);
        throw;
    } catch (const std::exception& e) {
        CopySteps::removeFolderQuietly(folder);
        // The error carries the path of the exported clip, which is still in place, and not the
        // folder just removed.
        throw MediaJobProcessor::OriginalNotSaved(exported.string(), e);
    }
}

// Where the export writes the clip's original; none when it has no video to export.
std::optional<fs::path> plannedExport(const photos::Asset& asset, const PhotoLibraryService::Resources& resources,
                                      const fs::path& folder) {
    const auto original = PhotoLibraryService::videoResource(resources);
    if (!original) return std::nullopt;
    // This must come to the same name the export itself writes, otherwise the removal of a broken
    // download would look for the wrong file.
    return folder / PhotoLibraryService::exportFileName(PhotoLibraryService::exportName(*original, resources),
                                                        original->uniformTypeIdentifier, asset.localIdentifier);
}

} // namespace

JobOutcome LibraryVideoJob::run(const EncodeJob& job, const std::string& identifier, MediaJobProcessor::Context& context,
                                const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    // Asked before the library is, so a clip the journal already settles costs no lookup and no
    // export.
    if (auto stopped = CopySteps::journalChecks(job, identifier, importedEarlier, MediaJobProcessor::alreadyACopy))
        return *stopped;
    const auto found = PhotoLibraryService::assets({identifier});
    const auto entry = found.find(identifier);
    if (entry == found.end()) return JobOutcome::failed(notFound);
    // A reference into `found`, which therefore has to live until the encode or the edited road
    // has returned.
    const photos::Asset& asset = entry->second;
    const auto resources = PhotoLibraryService::resources(asset);

    const auto mode = VideoKindTransfer::mode(asset.mediaSubtypes, typesOf(resources));
    using Case = VideoKindTransfer::Mode::Case;
    if (mode.kind == Case::keptAsIs) return CopySteps::keptAsIs(job, context, mode.reason);
    // The kind is dereferenced without a check, so the mode has to carry one whenever it answers
    // edited.
    if (mode.kind == Case::edited)
        return EditedVideo{processor, tools}.run(job, identifier, asset, *mode.videoKind, context, update, stop);
    // The kind may be empty here; the check for lost kind data after the import is then skipped.
    return encode(job, {asset, identifier, resources, mode.videoKind}, context, update, stop);
}

JobOutcome LibraryVideoJob::encode(const EncodeJob& job, const Clip& clip, MediaJobProcessor::Context& context,
                                   const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    CopySteps::sendUpdate(update, {.stage = "Copying the original from the library"});
    const fs::path folder = CopySteps::exportFolder(job, context);
    // Named before it is written, so that a download cut short is removed with the job's other files.
    context.temporaryOriginal = plannedExport(clip.asset, clip.resources, folder);
    // A download that fails, or lands after the job left, is removed at once: nobody else would.
    const auto exported = CancellableAwait::value<fs::path>(
        [asset = clip.asset, folder, resources = clip.resources, planned = context.temporaryOriginal](std::stop_token) {
            try {
                return PhotoLibraryService::exportOriginal(asset, folder, MediaKind::video, resources);
            } catch (...) {
                // Works on the captured copy of the planned path, since the job and its context
                // may be gone when the download fails. The rethrow lets a job that is still
                // waiting see the error.
                if (planned) removeQuietly(*planned);
                throw;
            }
        },
        stop, [](fs::path& late) { removeQuietly(late); });
    context.temporaryOriginal = exported;
    CopySteps::sendUpdate(update, {.stage = "Reading the original"});
    checkCancelled(stop);

    // Lives outside the callback, which sets it by reference, so it can be read once the encode
    // has returned.
    bool originalSaved = false;
    const auto after = [&](const ValidationReport&, VideoEncode::PlacedCopy& copy, std::stop_token stop) {
        return afterSuccess(job, clip, exported, copy, originalSaved, context.started, update, stop);
    };
    auto outcome = VideoEncode{processor, tools}.encode(job, exported, context, update, clip.kind, after, stop);
    // Once saved, the exported file belongs to the archive.
    if (!originalSaved) removeQuietly(exported);
    // The file is now either removed or archived, so later clean-up must not touch this path. When
    // the encode throws, this line is not reached and the context still names the file.
    context.temporaryOriginal.reset();
    return outcome;
}

Extras LibraryVideoJob::afterSuccess(const EncodeJob& job, const Clip& clip, const fs::path& exported,
                                     VideoEncode::PlacedCopy& copy, bool& originalSaved, TimePoint placedSince,
                                     const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    const auto& options = job.options;
    Extras extras;
    // The render is compressed; the camera original beside it and the edit's data are the clip's too.
    for (const auto& others : {PhotoLibraryService::videoCompanionResources(clip.resources),
                               PhotoLibraryService::videoEditResources(clip.resources)})
        for (const auto& other : others) extras.companionBytes += PhotoLibraryService::knownFileSize(other).value_or(0);
    // Done before the lock and the import: if saving throws, no copy enters the library for a clip
    // whose original was to be kept.
    if (options.keepsOriginals()) {
        saveOriginal(job, clip, exported, extras, update, stop);
        originalSaved = true;
    }
    CopySteps::sendUpdate(update, {.stage = "Waiting for the library"});
    // Held until the method returns or throws, so the renaming, check, import and album step of
    // one job are not mixed with another's.
    AsyncMutex::Held held(processor.libraryAccess());
    // The result goes back into `copy`, so the check and import below, and the caller, all use the
    // path where the file now is.
    copy.output = processor.takeFreedName(job, copy.output, copy.wanted);
    ValidatedCopy::checkPlaced(job, copy.output, placedSince);
    const bool importing = options.importIntoPhotos == true;
    if (importing)
        CopyImport::importCopy(copy.output, clip.asset, clip.identifier, job, extras, update, std::nullopt, std::nullopt,
                               clip.kind, {stop});
    // Thrown before the album step, so an original whose copy lost its kind is not filed there.
    if (clip.kind && !extras.kindIssues.empty())
        throw MediaJobProcessor::KindNotKept(VideoKindTransfer::failureMessage(*clip.kind, extras.kindIssues));
    CopySteps::addOriginalToAlbum(options, clip.identifier, "clip", extras);
    return extras;
}

void LibraryVideoJob::saveOriginal(const EncodeJob& job, const Clip& clip, const fs::path& exported, Extras& extras,
                                   const JobProcessing::UpdateFn& update, std::stop_token stop) {
    const auto companions = PhotoLibraryService::videoCompanionResources(clip.resources);
    // A fresh folder of its own keeps a camera file from landing on an exported clip of the same
    // name.
    const fs::path cameraFolder = exported.parent_path() / ("originals-" + makeUuid());
    std::vector<fs::path> files{exported};
    std::optional<fs::path> renamed;
    if (!companions.empty()) {
        CopySteps::sendUpdate(update, {.stage = "Copying the camera original from the library"});
        auto cameraFiles = exportCameraOriginal(companions, clip.identifier, cameraFolder, exported, stop);
        // The exported file is the edited rendering: it is archived as such beside the camera's file.
        const fs::path edited = exported.parent_path() / VideoOriginalFiles::editedName(exported.filename().string());
        // If both names are equal, the removal below would delete the export itself.
        if (edited != exported) {
            removeQuietly(edited);
            std::error_code error;
            // The error code form does not throw, which leaves room to remove the camera folder
            // before reporting.
            fs::rename(exported, edited, error);
            if (error) {
                CopySteps::removeFolderQuietly(cameraFolder);
                throw MediaJobProcessor::OriginalNotSaved(exported.string(), error.message());
            }
            renamed = edited;
        }
        files = {renamed.value_or(exported)};
        files.insert(files.end(), cameraFiles.begin(), cameraFiles.end());
    }
    std::vector<fs::path> saved;
    try {
        // The last file is passed on its own as well: with one companion the list is the edited
        // clip, then the camera file, and the camera file is passed; with none it is the exported
        // clip.
        saved = OriginalSaving::storeOriginal(files, clip.asset, clip.identifier, job, files.back());
    } catch (const std::exception& e) {
        if (renamed) {
            std::error_code ignored;
            // Gives the clip its exported name back, so the path in the error and in the context
            // is right again. A failure here is ignored in favour of the first error.
            fs::rename(*renamed, exported, ignored);
        }
        CopySteps::removeFolderQuietly(cameraFolder);
        throw MediaJobProcessor::OriginalNotSaved(exported.string(), e);
    }
    CopySteps::removeFolderQuietly(cameraFolder);
    CopySteps::recordSavedOriginals(extras, saved);
}

} // namespace shrinkwell
