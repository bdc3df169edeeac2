/*
 * Compresses the unedited video of an edited Live Photo and, where that pays, its rendered video
 * too, marks the still, and hands the set to EditedCopyFinish for import as one asset. The edit is
 * exported first, since names, identifiers and sizes are all read from the exported files. The
 * video copy and the marked still take their final names before the sizes can be compared, and
 * from then on `context` no longer covers them, so the later refusals here remove both themselves.
 * An attempt ends in an outcome, in a fallback with its reason, or in a throw.
 */
#include "jobs/library/EditedLivePhoto.h"

#include "archive/OutputName.h"
#include "jobs/library/EditExport.h"
#include "jobs/library/CopySteps.h"
#include "jobs/library/EditedCopyFinish.h"
#include "jobs/library/LivePhotoCopy.h"
#include "library/ImportCopy.h"
#include "model/media/MediaKind.h"
#include "photo/PhotoEncoder.h"
#include "photo/PhotoValidator.h"
#include "runtime/Cancellation.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Text.h"
#include "video/live/LivePairValidation.h"
#include "video/live/LivePhotoError.h"
#include "video/live/LivePhotoPipeline.h"
#include "video/live/LiveStillMarking.h"
#include "video/live/LiveVideoEncode.h"

#include <chrono>

namespace shrinkwell {

namespace {

namespace fs = std::filesystem;
using LivePhotoPipeline::Verdict;

// The marked still takes the video copy's name with the still's own extension.
fs::path markedStillName(const fs::path& output, const fs::path& still) {
    // Only the extension changes, so the pair shares a stem: an output Trip.mov and a still
    // IMG_1.HEIC give Trip.heic.
    auto name = output;
    return name.replace_extension(asciiLowercased(still.extension().string()));
}

} // namespace

EditAttempt EditedLivePhoto::run(const EncodeJob& job, const LibraryPhoto& photo, MediaJobProcessor::Context& context,
                                 const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    const auto& options = job.options;
    const auto exported = EditExport::exportEdit(photo.identifier, photo.asset, photo.workFolder, context, update, stop);
    const auto* still = exported ? exported->firstOfType(ResourceType::photo) : nullptr;
    const auto* video = exported ? exported->firstOfType(ResourceType::pairedVideo) : nullptr;
    // A failed export and a missing half end alike. The edit folder goes first, because the
    // fallback carries on with the same context.
    if (!still || !video) {
        EditedCopyFinish::removeEditDirectory(context);
        return EditAttempt::fallBack("its edit data could not be read");
    }

    // The new video carries the still's identifier unless it carries it already.
    const auto photoID = LivePhotoPipeline::contentIdentifierOfPhoto(tools, still->path);
    const auto videoID = LivePhotoPipeline::contentIdentifierOfVideo(video->path);
    std::optional<std::string> identifier;
    // Stays empty when the still has no identifier or both already match. With A on the still and
    // B, or nothing, on the video, the copy is given A.
    if (photoID && !photoID->empty() && photoID != videoID) identifier = photoID;

    const fs::path compressedFolder = options.compressedDirectory;
    fs::create_directories(compressedFolder);
    const fs::path renderingTarget = exported->directory / "FullSizeRender-compressed.mov";
    const auto wanted = compressedFolder / OutputName::copyName(video->path.stem().string(), "mov");
    // Planning has to see each name the copy will occupy, not just the video's. For Trip.mov the
    // callback adds the marked still, such as Trip.heic, and the recompressed rendering,
    // Trip.edited.mov, whose extension may differ from the exported rendering's.
    const auto planned = CopySteps::planEditedCopy(job, context, wanted, *exported, [&](const fs::path& output) {
        std::vector<fs::path> names{markedStillName(output, still->path)};
        if (auto name = EditedCopyFinish::editFileName(output, 10, renderingTarget)) names.push_back(*name);
        return names;
    });
    if (const auto* skipped = std::get_if<JobOutcome>(&planned)) return EditAttempt::finished(*skipped);
    const fs::path output = std::get<fs::path>(planned);
    const fs::path partial = CopySteps::partialOf(output, "mov");
    // Named before the encode starts, so that a throw from here on lets the frame remove the
    // unfinished file.
    context.partial = partial;
    CopySteps::sendUpdate(update, {.stage = "Compressing the Live Photo video", .fraction = 0.0, .outputPath = output.string(),
                                   .partialPath = partial.string()});

    const double quality = LivePhotoCopy::videoQuality(options.photoQuality);
    const auto started = std::chrono::steady_clock::now();
    try {
        LivePhotoPipeline::compressVideo(tools, video->path, partial, quality, identifier, stop);
    } catch (const LivePhotoError& e) {
        // Dolby Vision is a reason to leave the photo alone, not a failure; other kinds go up to
        // the frame.
        if (e.kind() != LivePhotoError::Kind::dolbyVision) throw;
        return EditAttempt::finished(CopySteps::keptAsIs(job, context, e.what()));
    }
    checkCancelled(stop);

    CopySteps::sendUpdate(update, {.stage = "Checking the Live Photo", .fraction = 1.0});
    // The check runs on the partial file, so a video that fails it never appears under the
    // output's name.
    const auto verdict = LivePhotoPipeline::validate(tools, still->path, video->path, partial, stop);
    if (verdict.kind == Verdict::Kind::failed) {
        // The road measures no sizes before the whole copy is made: the line carries none.
        const Seconds elapsed = std::chrono::steady_clock::now() - started;
        return EditAttempt::finished(CopySteps::rejectCopy(job, context, {partial, CopySteps::withExtension(output, ".FAILED.mov"),
                                                                          "video", std::nullopt, std::nullopt, elapsed,
                                                                          verdict.texts}));
    }
    if (verdict.kind == Verdict::Kind::notWorthIt) {
        // The unedited video goes as it is; the rest of the copy may still save enough.
        removeQuietly(partial);
        // Copied rather than moved, because the exported video is still needed: it is listed in
        // `copy.originals` further down.
        CopySteps::putInPlace(job, video->path, output, options.collisionPolicy, CopySteps::Placing::copy);
    } else {
        CopySteps::putInPlace(job, partial, output, options.collisionPolicy, CopySteps::Placing::move);
    }
    // The partial file is gone by now, moved or removed, so the context must stop naming it.
    context.partial.reset();

    std::optional<fs::path> rendering;
    try {
        const auto* renderedStill = exported->firstOfType(ResourceType::fullSizePhoto);
        const auto* renderedVideo = exported->firstOfType(ResourceType::fullSizePairedVideo);
        // The rendered video is recompressed only when the edit counts as rendered and both
        // rendered halves were exported. Otherwise `rendering` stays empty and the exported files
        // are sent unchanged.
        if (photo.candidate.liveEdit == LiveEdit::rendered && renderedStill && renderedVideo) {
            const auto pairing = LivePhotoPipeline::pairing(LivePhotoPipeline::contentIdentifierOfPhoto(tools, renderedStill->path),
                                                            LivePhotoPipeline::contentIdentifierOfVideo(renderedVideo->path),
                                                            LivePhotoPipeline::LiveVersion::edited);
            // A rendering whose identifier would have to change is carried as it is.
            if (pairing.kind == LivePhotoPipeline::Pairing::Kind::noChange) {
                CopySteps::sendUpdate(update, {.stage = "Compressing the edited Live Photo video"});
                try {
                    LivePhotoPipeline::compressVideo(tools, renderedVideo->path, renderingTarget, quality, std::nullopt, stop);
                    // Only a plain ok replaces the exported rendering. A failed or not worthwhile
                    // result is ignored and stays behind in the work folder.
                    if (LivePhotoPipeline::validate(tools, renderedStill->path, renderedVideo->path, renderingTarget, stop).kind ==
                        Verdict::Kind::ok)
                        rendering = renderingTarget;
                } catch (const CancelledError&) {
                    // A stop must not be taken for a rendering that merely failed to compress,
                    // which the next handler swallows.
                    throw;
                } catch (const std::exception&) {
                    // The exported rendering goes instead; only its saving is lost.
                }
                // Picks up a stop that surfaced as some other exception and was swallowed above.
                checkCancelled(stop);
            }
        }
    } catch (const CancelledError&) {
        // The video copy in place is this job's own and goes with it.
        removeQuietly(output);
        throw;
    }
    const Seconds elapsed = std::chrono::steady_clock::now() - started;

    // The still is marked in the work folder and then put in place like the video.
    const fs::path marked = markedStillName(output, still->path);
    // Marking in the work folder means a half-written still never stands under the final name.
    const fs::path markedWork = exported->directory / ("marked" + marked.extension().string());
    try {
        LivePhotoPipeline::markPhoto(tools, still->path, markedWork);
        CopySteps::putInPlace(job, markedWork, marked, options.collisionPolicy, CopySteps::Placing::move);
    } catch (...) {
        // The video copy in place is this job's own: left there, a retry would find its name taken.
        removeQuietly(markedWork);
        removeQuietly(output);
        throw;
    }

    std::vector<PhotoEditTransfer::Part> parts;
    // Every exported resource is sent, with up to three paths swapped for the new files. The
    // exported size stays as the source size and only swapped files are measured again. With a
    // video of 6 MB cut to 3, a still of 2 MB and a rendering left at 5 MB, the totals are 13 MB
    // against 10.
    for (const auto& resource : exported->resources) {
        PhotoEditTransfer::Part part{resource.type, resource.path, resource.originalFilename, resource.bytes, resource.bytes};
        if (resource.type == ResourceType::photo) part.path = marked;
        else if (resource.type == ResourceType::pairedVideo) part.path = output;
        else if (resource.type == ResourceType::fullSizePairedVideo && rendering) part.path = *rendering;
        if (part.path != resource.path) part.bytes = PhotoEncoder::fileSize(part.path);
        parts.push_back(part);
    }
    const auto totals = PhotoEditTransfer::totals(parts);
    // Both files already have their final names and the context does not know them, so they are
    // removed by hand before the photo is kept as is.
    if (auto problem = PhotoValidator::savingProblem(totals.source, totals.copy)) {
        removeQuietly(output);
        removeQuietly(marked);
        return EditAttempt::finished(CopySteps::keptAsIs(job, context, "Kept as is: the Live Photo copy with its edits " + *problem + "."));
    }
    std::vector<int> types;
    for (const auto& part : parts) types.push_back(part.type);
    // The library is asked about the whole set of types, since it takes or refuses the asset as
    // one. On a refusal the job goes on by another road, so the export is removed as well and the
    // context stops naming its folder.
    if (!PhotoLibraryService::canCreateAsset(types)) {
        removeQuietly(output);
        removeQuietly(marked);
        MediaJobProcessor::cleanUp(context, MediaJobProcessor::ExportFiles::remove);
        context.temporaryDirectory.reset();
        return EditAttempt::fallBack("the library does not accept its files for a new Live Photo");
    }

    EditedCopyFinish::Copy copy;
    // The still is the asset's main file, while the video is the output that the edit files are
    // named after; the still is therefore listed as a companion too.
    copy.main = marked;
    copy.output = output;
    copy.wanted = wanted;
    copy.pairedVideo = output;
    copy.parts = std::move(parts);
    copy.adjustment = exported->adjustment;
    copy.originals = {video->path, still->path};
    copy.companions = {marked};
    copy.elapsed = elapsed;
    return EditAttempt::finished(
        EditedCopyFinish{processor}.finishEdited(job, photo.identifier, photo.asset, copy, context, update, stop));
}

} // namespace shrinkwell
