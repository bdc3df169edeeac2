/*
 * Turns one still photo into a checked HEIC file and, if wanted, a library import. The work is
 * written to a partial file, and only a copy that passes validation takes its output name; the
 * original is saved after that and the library is touched last. Context names the temporary files
 * that still need removing, so it is updated whenever one appears, moves or goes. Slow work runs
 * through CancellableAwait, which lets the job leave before that work ends, so such work owns
 * copies of its inputs. Extras gathers saved originals and warnings for the final record.
 */
#include "jobs/library/StillPhotoCopy.h"

#include "archive/OutputName.h"
#include "jobs/CancellableAwait.h"
#include "jobs/library/CopySteps.h"
#include "jobs/library/CopyImport.h"
#include "jobs/OriginalSaving.h"
#include "jobs/ValidatedCopy.h"
#include "library/EditResources.h"
#include "library/OriginalExport.h"
#include "model/photos/PhotoDownscale.h"
#include "photo/PhotoEncoder.h"
#include "photo/PhotoValidator.h"
#include "runtime/Cancellation.h"
#include "runtime/Error.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Uuid.h"

#include <chrono>
#include <variant>

namespace shrinkwell {

namespace {

namespace fs = std::filesystem;
using namespace CopySteps;

// Encoding and validation run as one piece of background work, so their results travel back
// together.
struct EncodedStill {
    PhotoEncoder::Result result;
    PhotoValidator::Verdict verdict;
};

// Without a reason the text starts "Edited photo (its edit cannot be copied):".
std::string editedPhotoWarning(const std::optional<std::string>& bakedReason) {
    return "Edited photo (" + bakedReason.value_or("its edit cannot be copied") +
           "): the copy is made from the edited version, so the edits are baked in and cannot be reverted in the library.";
}

// Moves the original and its companion files into the Originals folder.
void saveOriginal(const EncodeJob& job, const StillPhotoCopy::Photo& photo, const fs::path& original, Extras& extras,
                  const JobProcessing::UpdateFn& update, std::stop_token stop) {
    // The random suffix gives each call its own folder, so removing it on any way out cannot take
    // another job's files.
    const auto folder = photo.workFolder / ("originals-" + makeUuid());
    const auto companions = PhotoLibraryService::photoCompanionResources(photo.resources);
    if (!companions.empty()) sendUpdate(update, {.stage = "Downloading the rest of the original"});
    std::vector<fs::path> saved;
    try {
        // The work is given copies of what it reads: a cancelled job leaves before the work ends.
        auto files = CancellableAwait::value<std::vector<fs::path>>(
            [companions, identifier = photo.identifier, folder](std::stop_token) {
                return PhotoLibraryService::exportOriginalCompanions(companions, identifier, folder);
            },
            stop, [](std::vector<fs::path>&) {});
        checkCancelled(stop);
        // The main original goes in front of its companions in the list handed to storeOriginal.
        files.insert(files.begin(), original);
        saved = OriginalSaving::storeOriginal(files, photo.asset, photo.identifier, job);
    } catch (const CancelledError&) {
        // A stop is passed on unchanged, so it stays a cancellation; other exceptions are wrapped
        // in OriginalNotSaved together with the original's path.
        removeFolderQuietly(folder);
        throw;
    } catch (const std::exception& e) {
        removeFolderQuietly(folder);
        throw MediaJobProcessor::OriginalNotSaved(original.string(), e);
    }
    // The folder may go only after storeOriginal has returned, since the companions it stores were
    // exported there.
    removeFolderQuietly(folder);
    recordSavedOriginals(extras, saved);
}

} // namespace

JobOutcome StillPhotoCopy::run(const EncodeJob& job, const Photo& photo, MediaJobProcessor::Context& context,
                               const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    const auto& options = job.options;

    sendUpdate(update, {.stage = "Copying the original from the library"});
    // A download that lands after the job left is removed at once: nobody will clean it up later.
    const auto original = CancellableAwait::value<fs::path>(
        [asset = photo.asset, folder = photo.workFolder, resources = photo.resources](std::stop_token) {
            return PhotoLibraryService::exportOriginal(asset, folder, MediaKind::photo, resources);
        },
        stop, [](fs::path& late) { removeQuietly(late); });
    // Recorded before the stop check, so that a cancellation thrown by the next line still leaves
    // the download's name for the frame to remove.
    context.temporaryOriginal = original;
    checkCancelled(stop);

    std::optional<PhotoLibraryService::RenderedImage> rendering;
    // The downloaded file itself decides this. For a RAW file the library's rendering becomes the
    // picture to encode, while the file is still passed along as the source.
    if (PhotoEncoder::isRAW(original)) {
        sendUpdate(update, {.stage = "Rendering RAW as the library shows it"});
        rendering = CancellableAwait::value<PhotoLibraryService::RenderedImage>(
            [asset = photo.asset](std::stop_token) {
                return PhotoLibraryService::photosRendering(asset, photos::PhotoLibrary::Download::allowed);
            },
            stop);
        checkCancelled(stop);
    }

    const fs::path compressedFolder = options.compressedDirectory;
    fs::create_directories(compressedFolder);
    const auto wanted = compressedFolder / OutputName::copyName(original.stem().string(), "heic");
    // The plan is either a finished outcome, which ends the job before any encoding, or the path
    // to write. That path can differ from wanted, so both are kept for takeFreedName later.
    const auto planned = planOutput(job, context, wanted);
    if (const auto* skipped = std::get_if<JobOutcome>(&planned)) return *skipped;
    auto output = std::get<fs::path>(planned);
    const auto partial = partialOf(output, "heic");
    // Named before the encoder starts, so a throw during encoding leaves no half-written file
    // unaccounted for.
    context.partial = partial;
    sendUpdate(update, {.stage = "Compressing to HEIC", .fraction = 0.0, .outputPath = output.string(), .partialPath = partial.string()});

    const double quality = options.photoQuality.value_or(0.75);
    const auto maxPixels = PhotoDownscale::jobLimit(options.photoMaxPixels, &photo.candidate);
    // The clock starts after download, RAW rendering and planning; the elapsed time covers
    // encoding and validation.
    const auto started = std::chrono::steady_clock::now();

    EncodedStill encoded;
    try {
        encoded = CancellableAwait::value<EncodedStill>(
            [original, partial, rendering, quality, maxPixels](std::stop_token workStop) {
                // A stopped job's encode ends at its next stage instead of running on behind it; the
                // job has left by then, so what the encode wrote is removed here.
                const Bitmap* picture = rendering ? &rendering->image : nullptr;
                // The pointer refers to the lambda's own copy of the rendering, so it stays valid
                // even after the job has left. The validator below gets the same picture, so a RAW
                // copy is judged against what was encoded.
                auto result = picture ? PhotoEncoder::encode(*picture, original, partial, quality, {}, workStop)
                                      : PhotoEncoder::encode(original, partial, quality, maxPixels, {}, workStop);
                if (workStop.stop_requested()) {
                    removeQuietly(partial);
                    throw CancelledError();
                }
                return EncodedStill{result, PhotoValidator::validate(original, partial, picture, result.resize)};
            },
            stop, [partial](EncodedStill&) { removeQuietly(partial); });
    } catch (const PhotoEncoderError& e) {
        // Refusals known from the file alone keep the photo as it is; they are no failure.
        if (!e.keepsPhotoAsIs()) throw;
        return keptAsIs(job, context, e);
    }
    const Seconds elapsed = std::chrono::steady_clock::now() - started;
    sendUpdate(update, {.stage = "Checking the copy", .fraction = 1.0});

    const auto& result = encoded.result;
    if (const auto* failed = std::get_if<PhotoValidator::Failed>(&encoded.verdict))
        return rejectCopy(job, context, {partial, withExtension(output, ".FAILED.heic"), "copy", result.sourceBytes,
                                       result.outputBytes, elapsed, failed->problems});
    // A valid copy that is not worth keeping is no failure. The partial is deleted and its name
    // cleared, and the photo counts as kept.
    if (const auto* notWorthIt = std::get_if<PhotoValidator::NotWorthIt>(&encoded.verdict)) {
        removeQuietly(partial);
        context.partial.reset();
        return keptAsIs(job, context, "Kept as is: the HEIC copy " + notWorthIt->text + ".");
    }
    // A file that took the name while the copy was made stays unless the job overwrites.
    putInPlace(job, partial, output, options.collisionPolicy, CopySteps::Placing::move);
    // The partial has been moved to its output name, so there is nothing left under the old one to
    // clean up.
    context.partial.reset();

    Extras extras;
    const bool keepOriginals = options.keepsOriginals();
    // Comes before the import, so if saving the original throws, the library has not been changed
    // yet.
    if (keepOriginals) saveOriginal(job, photo, original, extras, update, stop);
    // Put at the front, ahead of warnings already gathered.
    if (photo.candidate.isEdited) extras.warnings.insert(extras.warnings.begin(), editedPhotoWarning(photo.bakedReason));

    sendUpdate(update, {.stage = "Waiting for the library"});
    {
        // The lock spans the name change, the check and the import, so other holders of it cannot
        // come in between. The block ends it before the final record is made.
        AsyncMutex::Held held(processor.libraryAccess());
        // The path may change here, and everything below must use the returned one.
        output = processor.takeFreedName(job, output, wanted);
        ValidatedCopy::checkPlaced(job, output, context.started);
        if (options.importIntoPhotos == true)
            CopyImport::importCopy(output, photo.asset, photo.identifier, job, extras, update, std::nullopt, std::nullopt,
                                   std::nullopt, {stop});
        addOriginalToAlbum(options, photo.identifier, "photo", extras);
    }

    // When originals are kept, saveOriginal has already moved this file; otherwise the download is
    // only a working copy and goes now. The name is cleared in both cases.
    if (!keepOriginals) removeQuietly(original);
    context.temporaryOriginal.reset();

    // Asked after the import, because it reads the extras that the import was given to fill.
    const bool outputKept = ValidatedCopy::copyStays(options, extras, output);

    auto done = ValidatedCopy::finish(
        job, {output, photo.originalBytes(result.sourceBytes), result.outputBytes, elapsed, outputKept, extras.warnings}, extras,
        context.started);
    done.photoResize = result.resize;
    return JobOutcome::completed(done);
}

} // namespace shrinkwell
