/*
 * Re-encodes the unedited original of an edited photo to HEIC, tries the same with the render, and
 * hands both to EditedCopyFinish together with the rest of the edit. The encodes run as background
 * work that may outlive a stopped job, so that work removes its own files when it is stopped or
 * lands too late. The original's copy stays a partial file, named in `context`, until its check,
 * the saving and the library's consent are settled; only then does it take its final name. A
 * render that cannot be improved goes as exported and does not end the attempt.
 */
#include "jobs/library/EditedPhoto.h"

#include "archive/OutputName.h"
#include "jobs/CancellableAwait.h"
#include "jobs/library/EditExport.h"
#include "jobs/library/CopySteps.h"
#include "jobs/library/EditedCopyFinish.h"
#include "library/ImportCopy.h"
#include "model/media/MediaKind.h"
#include "photo/PhotoEncoder.h"
#include "photo/PhotoValidator.h"
#include "runtime/Cancellation.h"
#include "runtime/Paths.h"
#include "runtime/ScratchFolder.h"

#include <chrono>

namespace shrinkwell {

namespace {

namespace fs = std::filesystem;

constexpr const char* unreadableEdit = "its edit data could not be read";
constexpr double renderShare = 0.9; // a render is replaced only when it shrinks to this share or less

// What the background work hands back in one piece. An empty `render` means the exported render is
// sent instead.
struct EncodedEdit {
    PhotoEncoder::Result result;
    PhotoValidator::Verdict verdict;
    std::optional<std::int64_t> render; // the recompressed render's size, when it is kept
};

// The library's name for the compressed original: its own with the extension HEIC.
std::string heicName(const std::string& originalFilename) {
    // IMG_0001.JPG becomes IMG_0001.HEIC. An empty name stays empty, as it would otherwise turn
    // into a bare extension.
    if (originalFilename.empty()) return originalFilename;
    return Paths::stem(originalFilename) + ".HEIC";
}

} // namespace

// Encodes first and judges afterwards. A failed encode leaves `encoded` empty, which fails the
// test below just as a poor result does, so both end with `to` removed and none returned.
std::optional<std::int64_t> EditedPhoto::recompressRender(const fs::path& render, const fs::path& to, double quality,
                                                          std::stop_token stop) {
    std::optional<PhotoEncoder::Result> encoded;
    try {
        encoded = PhotoEncoder::encode(render, to, quality, std::nullopt, {}, stop);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
    }
    const auto before = PhotoValidator::facts(render);
    const auto after = PhotoValidator::facts(to);
    // The order matters: the facts are dereferenced only once both are known to exist. With a
    // render of 4,000,000 bytes the limit is 3,600,000, so 3,500,000 may be kept and 3,700,000 is
    // not. A source size of zero is refused, and a similarity that could not be measured counts as
    // 0.
    const bool keep = encoded && before && after && PhotoValidator::compare(*before, *after).empty() && encoded->sourceBytes > 0 &&
                      double(encoded->outputBytes) <= renderShare * double(encoded->sourceBytes) &&
                      PhotoValidator::similarity(render, to).value_or(0) >= PhotoValidator::minimumSimilarity;
    if (keep) return encoded->outputBytes;
    removeQuietly(to);
    return std::nullopt;
}

EditAttempt EditedPhoto::run(const EncodeJob& job, const LibraryPhoto& photo, MediaJobProcessor::Context& context,
                             const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    const auto& options = job.options;
    const auto exported = EditExport::exportEdit(photo.identifier, photo.asset, photo.workFolder, context, update, stop);
    const auto* original = exported ? exported->firstOfType(ResourceType::photo) : nullptr;
    const auto* render = exported ? exported->firstOfType(ResourceType::fullSizePhoto) : nullptr;
    // Both the unedited original and the render are required; with either missing, the edit folder
    // is dropped and the caller falls back.
    if (!original || !render) {
        EditedCopyFinish::removeEditDirectory(context);
        return EditAttempt::fallBack(unreadableEdit);
    }

    const fs::path compressedFolder = options.compressedDirectory;
    fs::create_directories(compressedFolder);
    // Lies in the export's folder, so it goes when that folder does and needs no entry of its own
    // in the context.
    const fs::path renderTarget = exported->directory / "FullSizeRender.heic";
    const auto wanted = compressedFolder / OutputName::copyName(original->path.stem().string(), "heic");
    const auto planned = CopySteps::planEditedCopy(job, context, wanted, *exported, [&](const fs::path& output) {
        std::vector<fs::path> names;
        // The recompressed render may have another extension than the exported one, so its name
        // beside the output has to be planned as well.
        if (auto name = EditedCopyFinish::editFileName(output, 5, renderTarget)) names.push_back(*name);
        return names;
    });
    if (const auto* skipped = std::get_if<JobOutcome>(&planned)) return EditAttempt::finished(*skipped);
    const fs::path output = std::get<fs::path>(planned);
    const fs::path partial = CopySteps::partialOf(output, "heic");
    context.partial = partial;
    CopySteps::sendUpdate(update, {.stage = "Compressing to HEIC", .fraction = 0.0, .outputPath = output.string(),
                                   .partialPath = partial.string()});

    const double quality = options.photoQuality.value_or(0.75);
    const auto started = std::chrono::steady_clock::now();
    EncodedEdit encoded;
    try {
        // A copy that lands after its job left is removed at once: nobody will clean it up later.
        encoded = CancellableAwait::value<EncodedEdit>(
            [source = original->path, renderFile = render->path, partial, renderTarget, quality](std::stop_token workStop) {
                // A stopped job's encodes end at their next stage instead of running on behind it; the
                // job has left by then, so what they wrote is removed here.
                try {
                    // Three stages run in turn: encode, validate, then the render. The stop is
                    // checked between them because `validate` takes no stop token and would
                    // otherwise lead straight into the next stage.
                    auto result = PhotoEncoder::encode(source, partial, quality, std::nullopt, {}, workStop);
                    checkCancelled(workStop);
                    auto verdict = PhotoValidator::validate(source, partial);
                    checkCancelled(workStop);
                    return EncodedEdit{result, verdict, recompressRender(renderFile, renderTarget, quality, workStop)};
                } catch (const CancelledError&) {
                    removeQuietly(partial);
                    removeQuietly(renderTarget);
                    throw;
                }
            },
            stop, [partial, renderTarget](EncodedEdit&) {
                // Reached when the work succeeded but the job had already gone, a case the handler
                // inside the work does not see.
                removeQuietly(partial);
                removeQuietly(renderTarget);
            });
    } catch (const PhotoEncoderError& e) {
        // Refusals known from the file alone keep the photo as it is; they are no failure.
        if (!e.keepsPhotoAsIs()) throw;
        // The exception itself supplies the reason shown. Errors that do not keep the photo as it
        // is are rethrown to the frame.
        return EditAttempt::finished(CopySteps::keptAsIs(job, context, e));
    }
    const Seconds elapsed = std::chrono::steady_clock::now() - started;
    CopySteps::sendUpdate(update, {.stage = "Checking the copy", .fraction = 1.0});

    const auto& result = encoded.result;
    // A failed check ends the attempt before any saving is worked out. The rejected copy is given
    // a .FAILED.heic name.
    if (const auto* failed = std::get_if<PhotoValidator::Failed>(&encoded.verdict))
        return EditAttempt::finished(CopySteps::rejectCopy(job, context, {partial, CopySteps::withExtension(output, ".FAILED.heic"), "copy",
                                                                          result.sourceBytes, result.outputBytes, elapsed,
                                                                          failed->problems}));

    // The photo alone is not judged on its saving: the copy is the photo, its render and its edit.
    std::vector<PhotoEditTransfer::Part> parts;
    // The original's part already names `output`, though the file is still at `partial`; that
    // works because its size comes from the encoder and not from the disk. Resources without a new
    // version are sent as exported, with equal source and copy sizes.
    for (const auto& resource : exported->resources) {
        if (resource.type == ResourceType::photo)
            parts.push_back({ResourceType::photo, output, heicName(resource.originalFilename), resource.bytes, result.outputBytes});
        else if (resource.type == ResourceType::fullSizePhoto && encoded.render)
            parts.push_back({ResourceType::fullSizePhoto, renderTarget, "FullSizeRender.heic", resource.bytes, *encoded.render});
        else
            parts.push_back({resource.type, resource.path, resource.originalFilename, resource.bytes, resource.bytes});
    }
    // With an original of 5 MB cut to 2, a render left at 4 MB and 1 MB of other edit files, the
    // totals are 10 MB against 7.
    const auto totals = PhotoEditTransfer::totals(parts);
    if (auto problem = PhotoValidator::savingProblem(totals.source, totals.copy))
        return EditAttempt::finished(CopySteps::keptAsIs(job, context, "Kept as is: the HEIC copy with its edits " + *problem + "."));

    std::vector<int> types;
    for (const auto& part : parts) types.push_back(part.type);
    // The fallback reuses this context, so the files are cleaned up first and the context then
    // forgets the partial file and the folder.
    if (!PhotoLibraryService::canCreateAsset(types)) {
        MediaJobProcessor::cleanUp(context, MediaJobProcessor::ExportFiles::remove);
        context.partial.reset();
        context.temporaryDirectory.reset();
        return EditAttempt::fallBack("the library does not accept its files for a new photo");
    }

    // The last check before the copy takes its final name; a stop here leaves only files that the
    // context still names.
    checkCancelled(stop);
    CopySteps::putInPlace(job, partial, output, options.collisionPolicy, CopySteps::Placing::move);
    // The file has moved, so nothing is left for the context to clean up under the partial name.
    context.partial.reset();

    EditedCopyFinish::Copy copy;
    copy.main = copy.output = output;
    copy.wanted = wanted;
    copy.parts = std::move(parts);
    copy.adjustment = exported->adjustment;
    copy.originals = {original->path};
    copy.elapsed = elapsed;
    return EditAttempt::finished(
        EditedCopyFinish{processor}.finishEdited(job, photo.identifier, photo.asset, copy, context, update, stop));
}

} // namespace shrinkwell
