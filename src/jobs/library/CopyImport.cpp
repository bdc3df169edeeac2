/*
 * Imports a finished copy into the photo library beside its original and checks what the library
 * made of it. importCopy() asks the journal about an earlier import, then resumes that copy or
 * imports a new one and journals its identifier at once. It then sets the time zone and the Live
 * state, reads the copy back and judges it. Findings gather in the caller's extras: warnings let
 * the run go on, while edit or kind issues reject the import and end it before the title, caption
 * and keywords are copied.
 */
#include "jobs/library/CopyImport.h"

#include "jobs/JobJournal.h"
#include "jobs/library/CopySteps.h"
#include "library/ImportCopy.h"
#include "library/ImportReadBack.h"
#include "library/PhotoLibraryService.h"
#include "library/PhotosImport.h"
#include "library/TimeZoneAndLive.h"
#include "library/scripting/FieldCopy.h"
#include "model/jobs/EncodeJob.h"
#include "model/media/MediaKind.h"
#include "model/settings/Keywords.h"
#include "queue/Journal.h"
#include "runtime/Cancellation.h"
#include "runtime/Paths.h"
#include "runtime/Text.h"
#include "video/transcode/VideoKindRules.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace shrinkwell::CopyImport {

namespace {

namespace fs = std::filesystem;
using Extras = MediaJobProcessor::SuccessExtras;

constexpr std::uint64_t actionModeSubtype = 0x400000;
constexpr Seconds timeZoneTimeout{15};
// With a pause of half a second, the 20 seconds allow about 40 looks at the library.
constexpr Seconds kindWait{20};
constexpr Seconds kindPause{0.5};
constexpr Seconds editTimeout{10};

// Each line carries the copy's identifier, which a later run compares to recognise an import that
// was broken off.
void journal(const EncodeJob& job, const char* status, const std::string& copyIdentifier,
             std::optional<std::string> message = {}, std::optional<bool> fieldsCopied = {}) {
    auto line = JobJournal::record(job, status, std::move(message));
    line.importedAssetIdentifier = copyIdentifier;
    line.fieldsCopied = fieldsCopied;
    JobJournal::of(job).append(line);
}

// The journal knows that a copy was imported, but only the library knows whether it is still
// there, as the user may have deleted it. Gives none when the journal has no import for this
// original.
std::optional<PhotosImport::PreviousImport> previousImport(const EncodeJob& job, const std::string& identifier) {
    const auto copy = JobJournal::of(job).importedCopy(identifier);
    if (!copy) return std::nullopt;
    const auto& copyIdentifier = copy->identifier;
    return PhotosImport::PreviousImport{copyIdentifier,
                                        PhotoLibraryService::existingAssets({copyIdentifier}).contains(copyIdentifier)};
}

bool liveIsOff(const photos::Asset& original) {
    // Only a clear yes ends here; any other answer is settled by a look at the asset's resources.
    if (PhotoAssetExtras::isLiveTurnedOff(original) == true) return true;
    return PhotoLibraryService::isLiveTurnedOff(original, PhotoLibraryService::resources(original));
}

// Every kind except Slo-mo is taken for Cinematic, so a further VideoKind would need a case of its
// own.
std::uint64_t subtypeOf(VideoKind kind) {
    return kind == VideoKind::slomo ? VideoKindTransfer::slomoSubtype : VideoKindTransfer::cinematicSubtype;
}

// The library may take a moment to show a Slo-mo or Cinematic copy as one. A cancelled job stops
// waiting: its pauses end early, and polling on without them would only hammer the library. The
// copy is then left unjudged, its import on record, so that a retry finds it instead of importing
// a second one.
void waitForKind(const std::string& copyIdentifier, VideoKind kind, const Waits& waits) {
    PollClock& clock = *waits.clock;
    const auto deadline = clock.now() + kindWait;
    while (clock.now() < deadline) {
        checkCancelled(waits.stop);
        auto facts = PhotoLibraryService::importedFacts(copyIdentifier);
        // A copy that cannot be read also ends the wait; checkImported() reads it again and
        // reports it. Running out of time is no error here either, since the subtype is judged
        // afterwards.
        if (!facts || (facts->mediaSubtypes & subtypeOf(kind))) return;
        clock.sleep(kindPause);
    }
}

void checkImported(const std::string& copyIdentifier, const PhotosImport::Plan& plan, const PhotosImport::Source& source,
                   const EncodeJob& job, Extras& extras, const std::optional<fs::path>& pairedVideo,
                   std::optional<VideoKind> kind, const Waits& waits) {
    if (kind) waitForKind(copyIdentifier, *kind, waits);
    // Read afresh after the wait, so the checks see the library's latest state.
    auto imported = PhotoLibraryService::importedFacts(copyIdentifier);
    if (!imported) {
        extras.warnings.push_back("Imported copy: the library accepted the copy, but it could not be read back by its identifier.");
        extras.importVerified = false;
        return;
    }
    auto issues = PhotosImport::verify(plan, source, *imported, job.options.maxDurationDifference);
    if (pairedVideo) {
        std::error_code error;
        auto bytes = fs::file_size(*pairedVideo, error);
        // On an error file_size returns its largest value, which the cast would turn into -1, so a
        // size of 0 is passed instead.
        if (auto issue = PhotosImport::pairedVideoIssue(error ? 0 : static_cast<std::int64_t>(bytes), imported->pairedVideoBytes))
            issues.push_back(*issue);
    }
    extras.warnings.insert(extras.warnings.end(), issues.begin(), issues.end());
    // A lost Action Mode mark goes straight to the warnings and not into `issues`, so it does not
    // make the import unverified.
    if ((source.mediaSubtypes & actionModeSubtype) && !(imported->mediaSubtypes & actionModeSubtype))
        extras.warnings.push_back("Imported copy: not marked as Action Mode in the library. The video itself isn't affected.");
    // Covers the general checks only. Kind issues are kept apart, and importCopy() withdraws the
    // verification if there are any.
    extras.importVerified = issues.empty();
    if (kind) {
        if (auto issue = VideoKindTransfer::subtypeIssue(*kind, imported->mediaSubtypes)) extras.kindIssues.push_back(*issue);
    }
}

void copyFields(const std::string& identifier, const std::string& copyIdentifier, const EncodeJob& job, Extras& extras,
                const JobProcessing::UpdateFn& update) {
    // An unset option counts as yes. Fields already copied successfully are not copied a second
    // time.
    if (!job.options.copyTitles.value_or(true) || extras.fieldsCopied == true) return;
    CopySteps::sendUpdate(update, {.stage = "Copying title, caption and keywords"});
    auto keywords = PhotosScripting::renamingLegacyKeyword(
        job.options.copyKeywords.value_or(PhotosScripting::defaultCopyKeywords));
    auto result = PhotosScripting::copyFields(identifier, copyIdentifier, keywords);
    bool clean = false;
    // Counts as clean only when the fields were copied without a single issue. A copy with two
    // issues gives two warnings and a fieldsFailed line, yet the import itself still stands.
    if (result.kind == PhotosScripting::CopyResult::Kind::copied) {
        clean = result.issues.empty();
        extras.warnings.insert(extras.warnings.end(), result.issues.begin(), result.issues.end());
    } else if (auto warning = result.outcome.warning("Title, caption and keywords weren't copied")) {
        extras.warnings.push_back(*warning);
    }
    extras.fieldsCopied = clean;
    journal(job, clean ? Journal::fieldsCopiedStatus : Journal::fieldsFailed, copyIdentifier, std::nullopt, clean);
}

} // namespace

std::vector<PhotoEditTransfer::Part> EditImport::extraParts() const {
    std::vector<PhotoEditTransfer::Part> extra;
    // The picture and the videos are left out because importCopy() hands those over as the new
    // copy and its paired video. Parts of types photo, pairedVideo and one other give just that
    // other one; the order is kept.
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(extra),
                 [](const auto& part) {
                     return part.type != ResourceType::photo && part.type != ResourceType::video &&
                            part.type != ResourceType::pairedVideo;
                 });
    return extra;
}

// A failed import ends as a warning in `extras` with no identifier set, so the job can still
// complete with its copy on disk. `waits.clock` must be set, as each timed step uses it.
void importCopy(const fs::path& copy, const photos::Asset& original, const std::string& identifier, const EncodeJob& job,
                Extras& extras, const JobProcessing::UpdateFn& update, const std::optional<fs::path>& pairedVideo,
                const std::optional<EditImport>& edit, std::optional<VideoKind> kind, const Waits& waits) {
    CopySteps::sendUpdate(update, {.stage = "Importing the copy into the library"});
    // Must be asked before the import below files its own line, or this run's copy would look like
    // an earlier one.
    auto previous = previousImport(job, identifier);

    auto source = PhotoLibraryService::importFacts(original);
    // The user's album of processed items is never copied as one of the original's albums.
    std::erase_if(source.albums, [&](const auto& album) { return album.title == job.options.albumName; });

    const bool isPhoto = job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto;
    // A run killed after its import left the copy in the library: this run goes on with that copy
    // (its checks and fields) rather than ending without it, which would lose the copy from the
    // result and let Retry import a second one.
    std::optional<std::string> resumed;
    // Three things must hold: the copy is still in the library, this job has an interrupted line
    // for an import, and that line names the same copy. Otherwise decide() is told about the
    // earlier import and judges it.
    if (previous && previous->isInLibrary)
        if (auto line = JobJournal::interruptedLine(job, Journal::imported);
            line && line->importedAssetIdentifier == previous->identifier)
            resumed = previous->identifier;
    // A resumed copy is withheld from decide(), which could otherwise skip it as imported before.
    // The plan is needed even then, because the time zone and the checks below work from it.
    auto decision = PhotosImport::decide(source, job.options.copyAlbums.value_or(true),
                                         resumed ? std::nullopt : previous);
    if (auto* skip = std::get_if<PhotosImport::Skip>(&decision)) {
        const std::string reason = isPhoto ? Journal::notImportedAgainPhotoWarning : skip->reason;
        extras.warnings.push_back(reason + outputStaysWarningEnd);
        return;
    }
    auto plan = std::get<PhotosImport::Plan>(std::move(decision));

    // The name takes the extension of the file really imported, which may differ from the
    // original's. This comes before the paired video is named, as that name is built from this
    // one.
    if (isPhoto)
        plan.originalFilename = PhotosImport::livePhotoAwareFilename(plan.originalFilename,
                                                                     Paths::extension(copy.filename().string()),
                                                                     pairedVideo.has_value());
    std::optional<PhotoLibraryService::PairedVideo> paired;
    if (pairedVideo) paired = {{*pairedVideo, PhotosImport::copyFilename(plan.originalFilename, "MOV")}};

    std::string copyIdentifier;
    if (resumed) {
        // Nothing is imported and no new line is filed, since the earlier run's line already names
        // this copy.
        copyIdentifier = *resumed;
    } else {
        try {
            copyIdentifier = PhotoLibraryService::importCopy(copy, plan, original, isPhoto ? 1 : 2, paired,
                                                             edit ? edit->extraParts() : std::vector<PhotoEditTransfer::Part>{});
        } catch (const std::exception& e) {
            // The copy on disk is still good, so a failed import becomes a warning instead of
            // failing the job.
            extras.warnings.push_back(e.what());
            return;
        }
        // Without this check the steps below would change the time zone, Live state and fields of
        // the original itself.
        if (copyIdentifier == identifier) {
            extras.warnings.push_back("The library returned the original asset. The separate copy stays on disk.");
            return;
        }
        // Filed before any further step, so that a run killed during the checks is resumed with
        // this copy instead of importing another.
        journal(job, Journal::imported, copyIdentifier);
    }
    // Set ahead of the checks, so the result names the copy even when they reject it.
    extras.importedAssetIdentifier = copyIdentifier;
    extras.warnings.insert(extras.warnings.end(), plan.notCopied.begin(), plan.notCopied.end());

    // The offset is applied together with the date, so both must be known.
    if (plan.timeZoneOffset && plan.creationDate) {
        CopySteps::sendUpdate(update, {.stage = "Setting the time zone of the copy"});
        // What took is checked with the rest of the read-back below.
        PhotoLibraryService::applyTimeZone(*plan.timeZoneOffset, *plan.creationDate, copyIdentifier, timeZoneTimeout,
                                           *waits.clock);
    }

    if (pairedVideo && liveIsOff(original)) {
        CopySteps::sendUpdate(update, {.stage = "Turning Live off on the copy"});
        // Counts as an edit issue and not a plain warning: a copy that still plays as Live where
        // the original does not is rejected below.
        if (!PhotoLibraryService::turnLiveOff(copyIdentifier, original, *waits.clock))
            extras.editIssues.push_back(Journal::liveNotTurnedOffWarning);
    }

    CopySteps::sendUpdate(update, {.stage = "Checking the imported copy"});
    // Runs after the time zone and Live steps, so the read-back covers the copy as they left it.
    checkImported(copyIdentifier, plan, source, job, extras, pairedVideo, kind, waits);

    if (edit) {
        CopySteps::sendUpdate(update, {.stage = "Checking the edits of the copy"});
        if (auto stored = PhotoLibraryService::storedEdit(copyIdentifier, editTimeout, *waits.clock)) {
            auto issues = PhotoEditTransfer::verify(edit->parts, edit->adjustment, original.playbackStyle, *stored);
            extras.editIssues.insert(extras.editIssues.end(), issues.begin(), issues.end());
        } else {
            extras.editIssues = {"the copy could not be read back from the library"};
        }
    }

    // The first list that holds anything ends the run: with both filled, the journal line carries
    // only the edit issues, while the kind issues remain in `extras`. Withdrawing the verification
    // also keeps the copy in the Compressed folder, since copyStays() lets only a verified one
    // leave.
    for (const auto* issues : {&extras.editIssues, &extras.kindIssues}) {
        if (issues->empty()) continue;
        extras.importVerified = false;
        journal(job, Journal::importRejected, copyIdentifier, joined(*issues, "; "));
        return;
    }

    // Reached also when checkImported() found ordinary issues; only edit and kind issues keep the
    // fields from being copied.
    copyFields(identifier, copyIdentifier, job, extras, update);
}

} // namespace shrinkwell::CopyImport
