#include "jobs/library/LivePhotoCopy.h"

#include "archive/OutputName.h"
#include "jobs/CancellableAwait.h"
#include "jobs/JobJournal.h"
#include "jobs/OriginalSaving.h"
#include "jobs/OutputPlanner.h"
#include "jobs/ValidatedCopy.h"
#include "jobs/library/CopyImport.h"
#include "jobs/library/CopySteps.h"
#include "library/OriginalExport.h"
#include "model/photos/LivePairSizes.h"
#include "photo/PhotoEncoder.h"
#include "runtime/Cancellation.h"
#include "runtime/Error.h"
#include "runtime/Paths.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Text.h"
#include "runtime/Uuid.h"
#include "video/live/LivePairValidation.h"
#include "video/live/LivePhotoError.h"
#include "video/live/LivePhotoPipeline.h"
#include "video/live/LiveStillMarking.h"
#include "video/live/LiveVideoEncode.h"

#include <chrono>
#include <utility>
#include <variant>

namespace shrinkwell {

namespace {

namespace fs = std::filesystem;
using PhotoLibraryService::LivePairVersion;
using namespace CopySteps;
using Pipeline = LivePhotoPipeline::Verdict;

struct ExportedPair {
    fs::path still;
    fs::path video;
};

// Waits for the pair; a pair that lands after the job left is removed at once.
ExportedPair exportPair(const LibraryPhoto& photo, LivePairVersion version, std::stop_token stop) {
    using Pair = std::pair<fs::path, fs::path>;
    auto pair = CancellableAwait::value<Pair>(
        [asset = photo.asset, folder = photo.workFolder, version](std::stop_token) {
            return PhotoLibraryService::exportLivePair(asset, folder, version);
        },
        stop, [](Pair& late) {
            removeQuietly(late.first);
            removeQuietly(late.second);
        });
    return {pair.first, pair.second};
}

std::optional<std::int64_t> measured(std::int64_t bytes) {
    return bytes > 0 ? std::optional(bytes) : std::nullopt;
}

std::string editedWarning(const std::optional<std::string>& bakedReason) {
    return "Edited Live Photo (" + bakedReason.value_or("its edit cannot be copied") +
           "): the copy is made from the edited photo and video, so the edits are baked in and cannot be reverted in the library.";
}

// Saves the exported pair into the Originals folder, with the files of the original that the pair
// leaves out: for a copy made from the edit the camera's own pair, and the RAW file of a RAW pair.
// Those are written into a folder of their own, which is gone on every way out.
void saveOriginals(const EncodeJob& job, const LibraryPhoto& photo, const ExportedPair& pair, bool edited, Extras& extras) {
    std::vector<fs::path> originals{pair.video, pair.still};
    const auto alternates = PhotoLibraryService::alternatePhotoResources(photo.resources);
    const auto restFolder = photo.workFolder / ("camera-" + makeUuid());
    std::vector<fs::path> saved;
    try {
        if (edited) {
            auto [still, video] = PhotoLibraryService::exportLivePair(photo.asset, restFolder, LivePairVersion::original);
            originals.insert(originals.end(), {video, still});
        }
        const auto rest = PhotoLibraryService::exportOriginalCompanions(alternates, photo.identifier, restFolder);
        originals.insert(originals.end(), rest.begin(), rest.end());
        saved = OriginalSaving::storeOriginal(originals, photo.asset, photo.identifier, job, pair.still);
    } catch (const CancelledError&) {
        removeFolderQuietly(restFolder);
        throw;
    } catch (const std::exception& e) {
        removeFolderQuietly(restFolder);
        throw MediaJobProcessor::OriginalNotSaved(std::vector<std::string>{pair.video.string(), pair.still.string()}, e);
    }
    removeFolderQuietly(restFolder);
    recordSavedOriginals(extras, saved);
}

// The pair as the job found it and as it left it.
LivePairSizes pairSizes(const ExportedPair& pair, std::int64_t stillBytes, std::int64_t markedBytes,
                        const LivePhotoPipeline::VideoResult& video) {
    return {{{LivePartKind::photo, pair.still.filename().string(), false, measured(stillBytes), measured(markedBytes)},
             {LivePartKind::video, pair.video.filename().string(), false, measured(video.sourceBytes),
              measured(video.outputBytes)}}};
}

struct Copy {
    fs::path still; // the marked still, named after the video
    fs::path video;
    fs::path wanted; // the video's name as planned first
};

// The writes into the library, one job at a time and only under its lock, once both files the run
// placed since `placedSince` are checked to be in place: the pair as one Live Photo beside its
// original, then the original into the user's album. The pair takes its first names first when they
// were freed meanwhile (`copy` then names it there). Returns the problems when the library did not
// keep the copy as it was sent (its Live playback turned off).
std::optional<std::string> intoLibrary(const MediaJobProcessor& processor, const EncodeJob& job, const LibraryPhoto& photo,
                                       Copy& copy, TimePoint placedSince, Extras& extras,
                                       const JobProcessing::UpdateFn& update, std::stop_token stop) {
    const auto& options = job.options;
    AsyncMutex::Held held(processor.libraryAccess());
    if (const auto video = processor.takeFreedName(job, copy.video, copy.wanted, {copy.still}); video != copy.video) {
        copy.still = withExtension(video, copy.still.extension().string());
        copy.video = video;
    }
    ValidatedCopy::checkPlaced(job, copy.video, placedSince);
    if (options.importIntoPhotos == true)
        CopyImport::importCopy(copy.still, photo.asset, photo.identifier, job, extras, update, copy.video, std::nullopt,
                               std::nullopt, {stop});
    if (!extras.editIssues.empty()) return joined(extras.editIssues, "; ");
    addOriginalToAlbum(options, photo.identifier, "Live Photo", extras);
    return std::nullopt;
}

} // namespace

double LivePhotoCopy::videoQuality(std::optional<double> photoQuality) {
    if (photoQuality == 0.85) return 0.7;
    if (photoQuality == 0.6) return 0.6;
    return 0.65;
}

JobOutcome LivePhotoCopy::run(const EncodeJob& job, const LibraryPhoto& photo, Made made,
                              MediaJobProcessor::Context& context, const JobProcessing::UpdateFn& update,
                              std::stop_token stop) const {
    const auto& options = job.options;
    const bool edited = made == Made::fromEdit;
    // The still's pairing is read and written with ExifTool, the video's timed metadata assembled.
    const auto found = processor.tools();
    if (!found) return JobOutcome::failed(MediaJobProcessor::missingTools());
    const Toolchain tools = *found;

    sendUpdate(update, {.stage = "Copying the Live Photo from the library"});
    const auto pair = exportPair(photo, edited ? LivePairVersion::edited : LivePairVersion::original, stop);
    context.temporaryOriginal = pair.video;
    context.temporaryCompanion = pair.still;
    checkCancelled(stop);

    const auto pairing = LivePhotoPipeline::pairing(LivePhotoPipeline::contentIdentifierOfPhoto(tools, pair.still),
                                                    LivePhotoPipeline::contentIdentifierOfVideo(pair.video),
                                                    edited ? LivePhotoPipeline::LiveVersion::edited
                                                           : LivePhotoPipeline::LiveVersion::original);
    if (pairing.kind == LivePhotoPipeline::Pairing::Kind::keepAsIs) return keptAsIs(job, context, pairing.value);
    std::optional<std::string> identifier;
    if (pairing.kind == LivePhotoPipeline::Pairing::Kind::setIdentifier) identifier = pairing.value;

    // The marked still is written beside the video under the same stem, so both names are planned
    // together: a still already there is never written over unless the job overwrites.
    fs::create_directories(options.compressedDirectory);
    const std::string stillSuffix = "." + lowercased(Paths::extension(pair.still.filename().string()));
    const auto wanted = fs::path(options.compressedDirectory) / OutputName::copyName(pair.video.stem().string(), "mov");
    const auto planned = planOutput(job, context, wanted,
                                    [&](const fs::path& copy) { return OutputPlanner::besideNames(copy, {stillSuffix}); });
    if (const auto* skipped = std::get_if<JobOutcome>(&planned)) return *skipped;
    const auto output = std::get<fs::path>(planned);
    const auto marked = OutputPlanner::besideNames(output, {stillSuffix}).front();
    const auto partial = partialOf(output, "mov");
    context.partial = partial;
    sendUpdate(update, {.stage = "Compressing the Live Photo video", .fraction = 0.0, .outputPath = output.string(),
                  .partialPath = partial.string()});

    const double quality = videoQuality(options.photoQuality);
    const auto started = std::chrono::steady_clock::now();
    LivePhotoPipeline::VideoResult video;
    try {
        video = CancellableAwait::value<LivePhotoPipeline::VideoResult>(
            [tools, source = pair.video, partial, quality, identifier](std::stop_token token) {
                return LivePhotoPipeline::compressVideo(tools, source, partial, quality, identifier, token);
            },
            stop, [partial](LivePhotoPipeline::VideoResult&) { removeQuietly(partial); });
    } catch (const LivePhotoError& e) {
        if (e.kind() != LivePhotoError::Kind::dolbyVision) throw;
        return keptAsIs(job, context, e.what());
    }
    checkCancelled(stop);

    sendUpdate(update, {.stage = "Checking the Live Photo", .fraction = 1.0});
    const auto verdict = CancellableAwait::value<Pipeline>(
        [tools, still = pair.still, original = pair.video, partial](std::stop_token token) {
            return LivePhotoPipeline::validate(tools, still, original, partial, token);
        },
        stop);
    const Seconds elapsed = std::chrono::steady_clock::now() - started;
    const std::int64_t stillBytes = PhotoEncoder::fileSize(pair.still);

    if (verdict.kind == Pipeline::Kind::notWorthIt)
        return keptAsIs(job, context, "Kept as is: the compressed Live Photo video " + verdict.texts.front() + ".");
    if (verdict.kind == Pipeline::Kind::failed)
        return rejectCopy(job, context, {partial, withExtension(output, ".FAILED.mov"), "video", stillBytes + video.sourceBytes,
                                       stillBytes + video.outputBytes, elapsed, verdict.texts});

    // Files that took these names while the copy was made stay unless the job overwrites; the still
    // is marked in the work folder and put in place like the video, and a pair is placed whole or not at all.
    putInPlace(job, partial, output, options.collisionPolicy, CopySteps::Placing::move);
    context.partial.reset();
    const auto markedWork = photo.workFolder / ("marked-" + makeUuid() + stillSuffix);
    try {
        LivePhotoPipeline::markPhoto(tools, pair.still, markedWork);
        putInPlace(job, markedWork, marked, options.collisionPolicy, CopySteps::Placing::move);
    } catch (...) {
        removeQuietly(markedWork);
        removeQuietly(output);
        throw;
    }

    MediaJobProcessor::SuccessExtras extras;
    const bool keepOriginals = options.keepsOriginals();
    if (keepOriginals) saveOriginals(job, photo, pair, edited, extras);
    if (edited) extras.warnings.insert(extras.warnings.begin(), editedWarning(photo.bakedReason));

    sendUpdate(update, {.stage = "Waiting for the library"});
    Copy copy{marked, output, wanted};
    if (auto problems = intoLibrary(processor, job, photo, copy, context.started, extras, update, stop)) {
        MediaJobProcessor::cleanUp(context, MediaJobProcessor::ExportFiles::remove);
        JobJournal::of(job).append(JobJournal::record(job, Journal::error, *problems));
        return JobOutcome::failed(*problems, extras.warnings);
    }

    if (!keepOriginals) {
        removeQuietly(pair.video);
        removeQuietly(pair.still);
    }
    context.temporaryOriginal.reset();
    context.temporaryCompanion.reset();

    const auto sizes = pairSizes(pair, stillBytes, PhotoEncoder::fileSize(copy.still), video);
    const auto total = sizes.total();
    const auto sourceBytes = total.isComplete ? total.before : stillBytes + video.sourceBytes;
    const auto outputBytes = total.isComplete ? total.after : stillBytes + video.outputBytes;
    const bool pairStays = ValidatedCopy::copyStays(options, extras, copy.video);

    auto done = ValidatedCopy::finish(job, {copy.video, photo.originalBytes(sourceBytes), outputBytes, elapsed, pairStays, extras.warnings}, extras,
                                      context.started);
    done.pairSizes = sizes;
    if (!pairStays) removeQuietly(copy.still);
    return JobOutcome::completed(done);
}

} // namespace shrinkwell
