/*
 * Makes a copy of a Slo-mo or Cinematic clip that keeps its edit, by processing the unedited clip
 * and the edited version one after the other. The unedited half decides the job: it is transcoded,
 * or copied byte for byte when a transcode would not pay, and a failure there ends the job. The
 * edited half is optional, and when it cannot be encoded the exported version is sent with a
 * warning. `Work` carries the output path, the warnings and the state of the edited half between
 * the steps. Only after both halves is the total size known, so a refusal must remove the finished
 * output.
 */
#include "jobs/library/EditedVideo.h"

#include "jobs/CancellableAwait.h"
#include "jobs/JobJournal.h"
#include "jobs/OutputPlanner.h"
#include "jobs/VideoEncode.h"
#include "jobs/library/CopySteps.h"
#include "jobs/library/EditedCopyFinish.h"
#include "library/EditResources.h"
#include "library/ImportCopy.h"
#include "library/PhotoLibraryService.h"
#include "model/media/MediaKind.h"
#include "runtime/Cancellation.h"
#include "runtime/Error.h"
#include "runtime/ReadOrAbsent.h"
#include "runtime/ScratchFolder.h"
#include "runtime/Text.h"
#include "runtime/Uuid.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/transcode/CopyValidator.h"
#include "video/transcode/VideoKindRules.h"
#include "runtime/UninheritedFile.h"

#include <fstream>
#include <variant>

namespace shrinkwell {

namespace {

namespace fs = std::filesystem;
using Exported = PhotoLibraryService::ExportedResource;

// Returns a pointer into `exported`, valid only while that vector lives unchanged, or null when
// the type is absent. The first match wins.
const Exported* firstOfType(const std::vector<Exported>& exported, int type) {
    for (const auto& resource : exported)
        if (resource.type == type) return &resource;
    return nullptr;
}

// A file that does not open throws inside the callback, while an empty one gives an empty string.
// `editFiles` treats a missing result as an edit that cannot be read.
std::optional<std::string> wholeFile(const fs::path& file) {
    return readOrAbsent([&]() -> std::string {
        UninheritedInput in(file, std::ios::binary);
        if (!in) throw std::runtime_error("unreadable");
        return std::string(std::istreambuf_iterator<char>(in), {});
    });
}

// The names the copy's edit files take beside an output, whichever version of the edit is sent.
OutputPlanner::Beside editFilesBeside(const Exported& rendered, const Exported& data, const fs::path& editedCopy) {
    // The paths are captured by value, so the callback does not depend on the resources it was
    // built from. At planning time it is not yet known whether the exported rendering or the new
    // edited copy will be sent, so both names are listed; they coincide when the extensions do.
    return [rendered = rendered.path, data = data.path, editedCopy](const fs::path& output) {
        std::vector<fs::path> names;
        for (const auto& [type, file] : {std::pair{6, editedCopy}, std::pair{6, rendered}, std::pair{7, data}})
            if (auto name = EditedCopyFinish::editFileName(output, type, file)) names.push_back(*name);
        return names;
    };
}

} // namespace

JobOutcome EditedVideo::run(const EncodeJob& job, const std::string& identifier, const photos::Asset& asset,
                            VideoKind kind, MediaJobProcessor::Context& context, const JobProcessing::UpdateFn& update,
                            std::stop_token stop) const {
    const std::string name = title(kind);
    // The fresh UUID keeps two attempts at the same clip from sharing a folder.
    const fs::path folder = CopySteps::exportFolder(job, context) /
                            ("edit-" + PhotoLibraryService::shortKey(identifier) + "-" + makeUuid());
    // Recorded before the export begins, so that the folder is known to the context if anything
    // later throws.
    context.temporaryDirectory = folder;

    CopySteps::sendUpdate(update, {.stage = "Copying the clip and its edits from the library"});
    // A download that fails, or lands after the job left, takes its folder with it: nobody else would.
    const auto exported = CancellableAwait::value<std::vector<Exported>>(
        [asset, folder](std::stop_token) {
            // The export is given no stop token and may run on after the job was cancelled. That
            // is why the asset and the folder are captured by value and the folder is removed on
            // every way out that leaves no one to use it.
            try {
                return PhotoLibraryService::exportEditResources(asset, folder, VideoKindTransfer::carriedTypes());
            } catch (...) {
                CopySteps::removeFolderQuietly(folder);
                throw;
            }
        },
        stop, [folder](std::vector<Exported>&) { CopySteps::removeFolderQuietly(folder); });
    checkCancelled(stop);

    const auto files = editFiles(exported);
    // There is no fallback on this road: without a readable edit the clip is simply kept as is.
    if (!files) return CopySteps::keptAsIs(job, context, name + " \u2014 kept as is: its edit data could not be read.");

    Work work;
    // The edited copy is written inside the export's folder and so goes with it; only the unedited
    // copy is put in the Compressed folder at this stage.
    work.editedCopy = folder / editedVersionName;
    const fs::path wanted = VideoEncode::compressedFolder(job) / VideoEncode::outputName(files->unedited.path);
    const auto planned = CopySteps::planOutput(job, context, wanted, editFilesBeside(files->rendered, files->data, work.editedCopy));
    if (const auto* skipped = std::get_if<JobOutcome>(&planned)) return *skipped;
    work.output = std::get<fs::path>(planned);

    const auto started = Clock::now();
    // A value here means the job is over; none means the output is in place and the edited half
    // can follow.
    if (auto ended = makeUneditedCopy(job, *files, kind, work, context, update, stop)) return *ended;
    encodeEditedVersion(job, *files, kind, work, update, stop);
    const Seconds elapsed = Clock::now() - started;

    auto sent = parts(exported, *files, work);
    // The two halves are judged together, so one may make up for the other: an unedited clip cut
    // from 100 MB to 60 with a rendering left at 50 MB gives 150 MB against 110.
    const auto totals = PhotoEditTransfer::totals(sent);
    std::optional<std::string> refusal;
    std::vector<int> types;
    for (const auto& part : sent) types.push_back(part.type);
    if (totals.source < totals.copy)
        refusal = "Kept as is: the " + name + " copy with its edits is not smaller than the original.";
    else if (!PhotoLibraryService::canCreateAsset(types))
        refusal = name + " \u2014 kept as is: the library does not accept its files for a new clip.";
    // The output already has its final name, so it has to be removed before the job ends as kept.
    if (refusal) {
        removeQuietly(work.output);
        return CopySteps::keptAsIs(job, context, *refusal);
    }

    EditedCopyFinish::Copy copy{.main = work.output,
                                .output = work.output,
                                .wanted = wanted,
                                .parts = std::move(sent),
                                .adjustment = files->adjustment,
                                .originals = {files->unedited.path},
                                .elapsed = elapsed,
                                .kind = kind,
                                .encodingWarnings = work.warnings};
    return EditedCopyFinish{processor}.finishEdited(job, identifier, asset, copy, context, update, stop);
}

// Needs the unedited clip, the rendered clip and the edit data, and the data must also parse. If
// one of these is missing, there is no result and the whole edit counts as unreadable.
std::optional<EditedVideo::Files> EditedVideo::editFiles(const std::vector<Exported>& exported) {
    const Exported* unedited = firstOfType(exported, ResourceType::video);
    const Exported* rendered = firstOfType(exported, ResourceType::fullSizeVideo);
    const Exported* data = firstOfType(exported, ResourceType::adjustmentData);
    if (!unedited || !rendered || !data) return std::nullopt;
    const auto text = wholeFile(data->path);
    auto adjustment = text ? PhotoEditTransfer::adjustment(*text) : std::nullopt;
    if (!adjustment) return std::nullopt;
    return Files{*unedited, *rendered, *data, std::move(*adjustment)};
}

// Leaves a finished file at `work.output` and returns none, or returns the outcome that ends the
// job. Both the encoder's own refusal and a result that is too large lead to `copyUnedited`, so a
// clip that does not shrink can still travel with its edit.
std::optional<JobOutcome> EditedVideo::makeUneditedCopy(const EncodeJob& job, const Files& files, VideoKind kind,
                                                        Work& work, MediaJobProcessor::Context& context,
                                                        const JobProcessing::UpdateFn& update,
                                                        std::stop_token stop) const {
    const fs::path partial = Transcoder::partialPath(work.output);
    context.partial = partial;
    CopySteps::sendUpdate(update, {.stage = "Encoding the " + title(kind) + " original", .fraction = 0.0,
                                   .outputPath = work.output.string(), .partialPath = partial.string()});
    TranscodeConfig config = VideoEncode::settings(job);
    // Set for the unedited clip alone, as this is the half that must remain a Slo-mo or Cinematic
    // original; the edited version is encoded without it.
    config.keeps = kind;
    ValidationReport report;
    try {
        report = VideoEncode{processor, tools}.transcoder(job, config).transcode(
            files.unedited.path, work.output,
            [&update](const TranscodeProgress& p) {
                if (update) update(JobUpdate{.stage = p.message, .fraction = p.fraction});
            },
            stop, partial);
    } catch (const AdaptiveQualityError& e) {
        // Only the verdict that the original should be kept leads to a plain copy, with the
        // error's text as the reason in the warning. Other quality errors end the job.
        if (e.kind() != AdaptiveQualityError::Kind::keepOriginal) throw;
        context.partial.reset();
        return copyUnedited(job, files, kind, e.what(), work, context, stop);
    }
    context.partial.reset();
    const fs::path rejected = Transcoder::rejectedPath(work.output);
    // The whole list is compared, so the size error must be the only one. If it comes together
    // with another error, the copy is faulty as well as large, and the failure below applies.
    if (report.errors == std::vector<std::string>{CopyValidator::sizeError}) {
        removeQuietly(rejected);
        return copyUnedited(job, files, kind, "Re-encoding would not make it smaller.", work, context, stop);
    }
    // A real validation failure drops the edit folder but keeps the rejected file, which the
    // message names for the user.
    if (!report.errors.empty()) {
        EditedCopyFinish::removeEditDirectory(context);
        JobJournal::of(job).append(VideoEncode::rejectionLine(job, report));
        return JobOutcome::failed("Validation failed: " + joined(report.errors, "; ") +
                                      ". The original is untouched; the rejected result is kept as " +
                                      rejected.filename().string() + " for inspection.",
                                  report.warnings);
    }
    // Assigned, not appended, so this has to run before `encodeEditedVersion`, which adds its own
    // warnings to the list.
    work.warnings = report.warnings;
    return std::nullopt;
}

std::optional<JobOutcome> EditedVideo::copyUnedited(const EncodeJob& job, const Files& files, VideoKind kind,
                                                    const std::string& reason, Work& work,
                                                    MediaJobProcessor::Context& context, std::stop_token stop) const {
    const ProbeResult probe = VideoEncode{processor, tools}.probe(files.unedited.path, stop, MediaJobProcessor::shownName(job));
    // The probe is made to tell the verified copy whether the source has sound: an empty audio
    // codec passes false. A returned outcome is a failure, and the edit folder goes with it.
    if (auto failed = VideoEncode::verifiedCopy(job, files.unedited.path, work.output, !probe.audioCodec.empty(), stop)) {
        EditedCopyFinish::removeEditDirectory(context);
        return failed;
    }
    work.warnings = {"Saved a separate byte-for-byte copy of the " + title(kind) + " source. " + reason +
                     " The edited version is processed separately."};
    return std::nullopt;
}

// Returns nothing: success shows in `work.editedUsable` and problems become warnings. Only a stop,
// or an error raised before the encode begins, leaves by a throw.
void EditedVideo::encodeEditedVersion(const EncodeJob& job, const Files& files, VideoKind kind, Work& work,
                                      const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    CopySteps::sendUpdate(update, {.stage = "Encoding the edited version"});
    TranscodeConfig config = VideoEncode::settings(job);
    // A Cinematic clip's edited version keeps its resolution; for Slo-mo the job's settings apply
    // as they are.
    config.keepsResolution = kind == VideoKind::cinematic;
    const std::string keptAsIs = "The edited version is kept as is: ";
    try {
        const auto report = VideoEncode{processor, tools}.transcoder(job, config).transcode(
            files.rendered.path, work.editedCopy,
            [&update](const TranscodeProgress& p) {
                // Sends the message without a fraction, unlike the progress of the unedited half.
                if (update) update(JobUpdate{.stage = "Edited version: " + p.message});
            },
            stop);
        // Appended, so the warnings of the unedited half survive.
        work.warnings.insert(work.warnings.end(), report.warnings.begin(), report.warnings.end());
        if (!report.errors.empty()) work.warnings.push_back(keptAsIs + joined(report.errors, "; "));
        else work.editedUsable = fs::exists(work.editedCopy);
    } catch (const std::exception& e) {
        // A tool ended by the job's stop fails in its own words; the job is cancelled all the same,
        // and the unedited half of a copy that will never be finished does not stay behind.
        if (stop.stop_requested() || dynamic_cast<const CancelledError*>(&e)) {
            removeQuietly(work.output);
            throw CancelledError();
        }
        // Any other failure costs only the saving on this half, since `parts` then sends the
        // exported rendering.
        work.warnings.push_back(keptAsIs + e.what());
    }
}

// Sends every exported resource in its original order, so the edit data and other files travel
// along unchanged. Just the unedited clip and, if usable, the edited version are pointed at their
// new files.
std::vector<PhotoEditTransfer::Part> EditedVideo::parts(const std::vector<Exported>& exported, const Files& files,
                                                        const Work& work) {
    std::vector<PhotoEditTransfer::Part> sent;
    for (const auto& resource : exported) {
        PhotoEditTransfer::Part part{resource.type, resource.path, resource.originalFilename, resource.bytes,
                                     resource.bytes};
        // The match is by address, not by type, so `exported` must be the very vector that `files`
        // was picked from.
        if (&resource == &files.unedited) part.path = work.output;
        else if (&resource == &files.rendered && work.editedUsable) part.path = work.editedCopy;
        // Only a replaced file is measured again; the source size keeps the exported value, which
        // gives the totals their two sides.
        if (part.path != resource.path) part.bytes = PhotoLibraryService::writtenFileSize(part.path);
        sent.push_back(std::move(part));
    }
    return sent;
}

} // namespace shrinkwell
