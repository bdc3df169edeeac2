/*
 * Decides how one library photo is handled and passes it to the road that does the work. run goes
 * from the cheap journal checks to the asset, its resources, its eligibility and its edit mode,
 * and each step can end the job early. What survives is gathered in a LibraryPhoto, whose
 * bakedReason records why an edit could not stay editable. makeCopy then picks the still or the
 * Live Photo road from that record.
 */
#include "jobs/library/PhotoJob.h"

#include "jobs/library/CopySteps.h"
#include "jobs/library/EditedLivePhoto.h"
#include "jobs/library/EditedPhoto.h"
#include "jobs/library/LivePhotoCopy.h"
#include "jobs/library/StillPhotoCopy.h"
#include "library/EditResources.h"
#include "library/PhotoLibraryService.h"
#include "library/browse/PhotoCandidates.h"
#include "model/media/MediaKind.h"

#include <algorithm>

namespace shrinkwell {

namespace {

using CopySteps::keptAsIs;

// Whether the library gave what the copy is made from: the photo itself, and the RAW file of a pair
// queued as one.
bool isWhole(const EncodeJob& job, const PhotoLibraryService::Resources& resources, const PhotoCandidate& candidate) {
    const bool hasPhoto = std::any_of(resources.begin(), resources.end(), [](const auto& r) { return r.type == ResourceType::photo; });
    // The RAW half is demanded only when the snapshot says the job was queued with one. If
    // hasRAWPair was true then and the candidate now lacks it, the job fails instead of copying
    // half a pair; an unset or false snapshot value demands nothing.
    return hasPhoto && !(job.snapshot.hasRAWPair == true && !candidate.hasRAWPair);
}

} // namespace

JobOutcome PhotoJob::run(const EncodeJob& job, const std::string& identifier, MediaJobProcessor::Context& context,
                         const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    if (auto stopped = CopySteps::journalChecks(job, identifier, importedEarlier, alreadyACopy)) return *stopped;
    const auto found = PhotoLibraryService::assets({identifier});
    if (found.empty()) return JobOutcome::failed(notFound);
    // This reference points into found, so found has to outlive every use of asset below.
    const photos::Asset& asset = found.begin()->second;
    auto resources = PhotoLibraryService::resources(asset);
    const auto candidate = PhotoLibraryService::photoCandidate(asset, resources);
    if (!candidate || !isWhole(job, resources, *candidate)) return JobOutcome::failed(resourcesMissing);

    const auto& options = job.options;
    const auto eligibility = candidate->eligibility(options.includePNG.value_or(false), options.includeRAW.value_or(false));
    // An ineligible candidate must come with a keptReason, because it is dereferenced here. An
    // unset PNG or RAW option counts as off.
    if (!eligibility.isEligible()) return keptAsIs(job, context, *eligibility.keptReason);
    // The resources are moved away here, so the checks that read them have to stay above this
    // line.
    LibraryPhoto photo{asset, identifier, std::move(resources), *candidate, CopySteps::exportFolder(job, context), std::nullopt};

    const auto mode = PhotoLibraryService::editTransferMode(asset, candidate->isRAW());
    switch (mode.kind) {
    case PhotoEditTransfer::Mode::Kind::keep: return keptAsIs(job, context, mode.text);
    case PhotoEditTransfer::Mode::Kind::bake: photo.bakedReason = mode.text; break;
    case PhotoEditTransfer::Mode::Kind::unedited: break;
    case PhotoEditTransfer::Mode::Kind::carry: {
        if (!options.keepEditsEditable.value_or(true)) {
            photo.bakedReason = keepEditsEditableOff;
            break;
        }
        // A Live Photo's edit road needs ExifTool and the movie assembler; a still's needs no tool.
        const auto tools = candidate->isLive() ? processor.tools() : std::nullopt;
        // For a still, empty tools are normal and no failure; only a Live Photo stops here, before
        // EditedLivePhoto dereferences them.
        if (candidate->isLive() && !tools) return JobOutcome::failed(MediaJobProcessor::missingTools());
        const auto attempt = candidate->isLive() ? EditedLivePhoto{processor, *tools}.run(job, photo, context, update, stop)
                                                 : EditedPhoto{processor}.run(job, photo, context, update, stop);
        // A finished attempt is the job's result, whether good or bad. A fall-back is not a
        // failure: its reason becomes bakedReason and the photo goes on to makeCopy.
        if (const auto* finished = std::get_if<EditAttempt::Finished>(&attempt.value)) return finished->outcome;
        photo.bakedReason = std::get<EditAttempt::FallBack>(attempt.value).reason;
        break;
    }
    }
    return makeCopy(job, photo, context, update, stop);
}

JobOutcome PhotoJob::makeCopy(const EncodeJob& job, const LibraryPhoto& photo, MediaJobProcessor::Context& context,
                              const JobProcessing::UpdateFn& update, std::stop_token stop) const {
    if (!photo.candidate.isLive()) return StillPhotoCopy{processor}.run(job, photo, context, update, stop);
    // The reason completes the kept-as-is messages below. With Keep edits editable switched off, a
    // looping Live Photo's message ends in that setting's text followed by a full stop.
    const std::string reason = photo.bakedReason.value_or("its edit cannot be copied");
    const LivePhotoCopy live{processor};
    // An unset liveEdit counts as notRendered, so the copy is then made from the original pair.
    switch (photo.candidate.liveEdit.value_or(LiveEdit::notRendered)) {
    case LiveEdit::rendered: return live.run(job, photo, LivePhotoCopy::Made::fromEdit, context, update, stop);
    case LiveEdit::looping:
        return keptAsIs(job, context, "Live Photo with Loop or Bounce \u2014 kept as is: " + reason + ".");
    case LiveEdit::still:
        return keptAsIs(job, context, "Edited Live Photo with Live turned off \u2014 kept as is: " + reason + ".");
    case LiveEdit::notRendered: break;
    }
    return live.run(job, photo, LivePhotoCopy::Made::fromOriginal, context, update, stop);
}

} // namespace shrinkwell
