/*
 * Keeps one queued job: its JSON form, the steps that carry it through a run, and the facts worked
 * out from it. A run opens with start, takes messages through applyProgress while it is running,
 * and closes with finish, which turns the outcome into a status and a result; retry and
 * recoverInterrupted lead back to pending. Savings, the right to delete the original and the
 * result copy are given only for a completed job, from the result that finish stored. To find that
 * copy, resultCopy needs the set from laterOutputs, which tells whether a later job wrote to the
 * same path.
 */
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include "runtime/JsonDates.h"
#include "runtime/Text.h"
#include "runtime/Utf8.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

namespace shrinkwell {

namespace {

constexpr const char* closingIdKey = "closingId";

// The first read is made only for its checks and its value is dropped. It has to come first,
// because the optional from the second is taken without a test.
TimePoint requiredDate(const Json& j, std::string_view key) {
    json::required<std::string>(j, key); // missing or not text
    return *json::optionalIsoDate(j, key);
}

} // namespace

// With copyImported false an album has to be given, since that sentence has nothing else to name.
// missingOutputMessageFor keeps to this by returning its plain message when neither the import nor
// the album happened.
std::string leftInLibrary(bool copyImported, const std::optional<std::string>& originalAlbum) {
    const std::string album = originalAlbum ? "put the original into the album \u201C" + *originalAlbum + "\u201D" : "";
    if (!copyImported) return "This job had already " + album + ", where it stays.";
    return "This job had already imported its copy into the library beside the original" +
           (originalAlbum ? " and " + album + "; the library keeps both" : std::string("; the library keeps it")) +
           ". Delete that copy in the library before you queue the item again, so that the new copy is imported.";
}

std::string missingOutputMessageFor(const JobOutcomeResult& result, const std::string& albumName) {
    if (!result.importedAssetIdentifier && !result.originalInAlbum) return missingOutputMessage;
    return "The copy was gone from its folder when the job ended, so the job was not counted as done. " +
           leftInLibrary(result.importedAssetIdentifier.has_value(),
                         result.originalInAlbum ? std::optional(albumName) : std::nullopt);
}

void to_json(Json& j, const SourceSnapshot& s) {
    j = Json::object();
    j["filename"] = s.filename;
    j["sizeBytes"] = s.sizeBytes;
    j["duration"] = s.duration;
    j["width"] = s.width;
    j["height"] = s.height;
    json::putOptional(j, "frameRate", s.frameRate);
    json::putOptional(j, "codec", s.codec);
    // A fraction of a second is lost here, so a snapshot read back can differ under == from the
    // one that was saved.
    json::putIsoDate(j, "creationDate", s.creationDate);
    json::putOptional(j, "isHDR", s.isHDR);
    json::putOptional(j, "dolbyVision", s.dolbyVision);
    json::putOptional(j, "hasRAWPair", s.hasRAWPair);
    json::putOptional(j, "alternateFilename", s.alternateFilename);
    json::putOptional(j, "editBytes", s.editBytes);
    json::putOptional(j, "uneditedBytes", s.uneditedBytes);
}

void from_json(const Json& j, SourceSnapshot& s) {
    json::requireObject(j, "snapshot");
    s.filename = json::required<std::string>(j, "filename");
    s.sizeBytes = json::required<std::int64_t>(j, "sizeBytes");
    s.duration = json::required<Seconds>(j, "duration");
    s.width = json::required<int>(j, "width");
    s.height = json::required<int>(j, "height");
    s.frameRate = json::optional<double>(j, "frameRate");
    s.codec = json::optional<std::string>(j, "codec");
    s.creationDate = json::optionalIsoDate(j, "creationDate");
    s.isHDR = json::optional<bool>(j, "isHDR");
    s.dolbyVision = json::optional<std::string>(j, "dolbyVision");
    s.hasRAWPair = json::optional<bool>(j, "hasRAWPair");
    s.alternateFilename = json::optional<std::string>(j, "alternateFilename");
    s.editBytes = json::optional<std::int64_t>(j, "editBytes");
    s.uneditedBytes = json::optional<std::int64_t>(j, "uneditedBytes");
}

void to_json(Json& j, const EncodeJob& job) {
    j = Json::object();
    // Room for every key up front: a growing object copies its entries, nested objects included,
    // which made saving a long queue several times slower.
    j.get_ref<Json::object_t&>().reserve(32);
    j["id"] = job.id;
    j["source"] = job.source;
    j["snapshot"] = job.snapshot;
    j["profile"] = job.profile;
    j["options"] = job.options;
    json::putOptional(j, "kind", job.kind);
    json::putOptional(j, "libraryFolder", job.libraryFolder);
    j["status"] = job.run.status;
    j["progress"] = job.run.progress;
    j["stage"] = job.run.stage;
    j["addedAt"] = iso8601(job.addedAt);
    json::putIsoDate(j, "startedAt", job.run.startedAt);
    json::putIsoDate(j, "finishedAt", job.run.finishedAt);
    json::putOptional(j, "elapsed", job.run.elapsed);
    json::putOptional(j, "outputPath", job.result.outputPath);
    json::putOptional(j, "originalPath", job.result.originalPath);
    json::putOptional(j, "originalPaths", job.result.originalPaths);
    json::putOptional(j, "partialPath", job.run.partialPath);
    json::putOptional(j, "sourceSize", job.result.sourceSize);
    json::putOptional(j, "outputSize", job.result.outputSize);
    json::putOptional(j, "archivedSize", job.result.archivedSize);
    json::putOptional(j, "pairSizes", job.result.pairSizes);
    json::putOptional(j, "photoResize", job.result.photoResize);
    json::putOptional(j, "actualEncoder", job.result.actualEncoder);
    json::putOptional(j, "error", job.run.error);
    j["warnings"] = job.result.warnings;
    j["attempts"] = job.attempts;
    j["wasInterrupted"] = job.run.wasInterrupted;
    // Written only when true; readJob takes an absent key as false.
    if (job.run.keptForGood) j["keptForGood"] = true;
    j["ignoreJournal"] = job.ignoreJournal;
    json::putOptional(j, "importedAssetIdentifier", job.result.importedAssetIdentifier);
    json::putOptional(j, "importVerified", job.result.importVerified);
    json::putOptional(j, "fieldsCopied", job.result.fieldsCopied);
    json::putIsoDate(j, "originalDeletedAt", job.result.originalDeletedAt);
    json::putOptional(j, "unrecordedResult", job.unrecordedResult);
    // The id again, last: a file that lost the bytes from inside one job to the same place in the
    // next (their options are alike) holds a text that reads whole but is one job's beginning on
    // another's end, and that end names the other job.
    j[closingIdKey] = job.id;
}

namespace {

// The fields in the order they are checked; `readSettings` reads the profile and the options in
// their place.
template <typename ReadSettings>
void readJob(const Json& j, EncodeJob& job, ReadSettings readSettings) {
    // Fields are assigned as they are read, so a throw part of the way leaves the job half filled
    // and the caller has to discard it.
    json::requireObject(j, "job");
    job.id = json::required<std::string>(j, "id");
    if (!isUuid(job.id)) throw JsonFormatError("The job id \u201C" + sanitizeUtf8(job.id) + "\u201D is not a UUID.");
    // Brought to upper case before the closing id is compared at the end, which is raised the same
    // way, so an id stored in lower case still matches.
    job.id = asciiUppercased(job.id);
    job.source = json::required<MediaSource>(j, "source");
    job.snapshot = json::required<SourceSnapshot>(j, "snapshot");
    readSettings();
    job.kind = json::optional<MediaKind>(j, "kind");
    job.libraryFolder = json::optional<std::string>(j, "libraryFolder");
    job.run.status = json::required<JobStatus>(j, "status");
    job.run.progress = json::required<double>(j, "progress");
    job.run.stage = json::required<std::string>(j, "stage");
    job.addedAt = requiredDate(j, "addedAt");
    job.run.startedAt = json::optionalIsoDate(j, "startedAt");
    job.run.finishedAt = json::optionalIsoDate(j, "finishedAt");
    job.run.elapsed = json::optional<Seconds>(j, "elapsed");
    job.result.outputPath = json::optional<std::string>(j, "outputPath");
    job.result.originalPath = json::optional<std::string>(j, "originalPath");
    job.result.originalPaths = json::optional<std::vector<std::string>>(j, "originalPaths");
    job.run.partialPath = json::optional<std::string>(j, "partialPath");
    job.result.sourceSize = json::optional<std::int64_t>(j, "sourceSize");
    job.result.outputSize = json::optional<std::int64_t>(j, "outputSize");
    job.result.archivedSize = json::optional<std::int64_t>(j, "archivedSize");
    job.result.pairSizes = json::optional<LivePairSizes>(j, "pairSizes");
    job.result.photoResize = json::optional<PhotoResize>(j, "photoResize");
    job.result.actualEncoder = json::optional<Encoder>(j, "actualEncoder");
    job.run.error = json::optional<std::string>(j, "error");
    job.result.warnings = json::required<std::vector<std::string>>(j, "warnings");
    job.attempts = json::required<int>(j, "attempts");
    job.run.wasInterrupted = json::required<bool>(j, "wasInterrupted");
    job.run.keptForGood = json::optional<bool>(j, "keptForGood").value_or(false);
    job.ignoreJournal = json::required<bool>(j, "ignoreJournal");
    job.result.importedAssetIdentifier = json::optional<std::string>(j, "importedAssetIdentifier");
    job.result.importVerified = json::optional<bool>(j, "importVerified");
    job.result.fieldsCopied = json::optional<bool>(j, "fieldsCopied");
    job.result.originalDeletedAt = json::optionalIsoDate(j, "originalDeletedAt");
    job.unrecordedResult = json::optional<JobOutcomeResult>(j, "unrecordedResult");
    // Texts of earlier versions end without it.
    if (const auto closing = json::optional<std::string>(j, closingIdKey); closing && asciiUppercased(*closing) != job.id)
        throw JsonFormatError("its text ends with another job's: the file lost the bytes between two jobs");
}

} // namespace

void from_json(const Json& j, EncodeJob& job) {
    readJob(j, job, [&] {
        job.profile = json::required<EncodingProfile>(j, "profile");
        job.options = json::required<JobOptions>(j, "options");
    });
}

// readJob calls the callback once, so the arguments can be moved from; a second call would store
// emptied settings.
void from_json(const Json& j, EncodeJob& job, EncodingProfile profile, JobOptions options) {
    readJob(j, job, [&] {
        job.profile = std::move(profile);
        job.options = std::move(options);
    });
}

// The run and the result keep their defaults, which makes the job pending with no attempts.
// libraryFolder is not among the arguments and stays absent until the caller sets it.
EncodeJob EncodeJob::create(MediaSource source, SourceSnapshot snapshot, EncodingProfile profile,
                            JobOptions options, std::optional<MediaKind> kind, IgnoreJournal ignoreJournal,
                            TimePoint now) {
    EncodeJob job;
    job.id = makeUuid();
    job.source = std::move(source);
    job.snapshot = std::move(snapshot);
    job.profile = std::move(profile);
    job.options = std::move(options);
    job.kind = kind;
    job.ignoreJournal = ignoreJournal == IgnoreJournal::yes;
    job.addedAt = now;
    return job;
}

// ----- Derived facts

namespace {

// A link does not count: the archive must hold the original itself, with content.
bool isFileWithContent(const std::string& path) {
    std::error_code ec;
    // Looks at the path itself and not at a link's target. It has to come before file_size, which
    // follows links. The error_code forms make a missing file a plain false instead of an
    // exception.
    auto status = std::filesystem::symlink_status(path, ec);
    if (ec || status.type() != std::filesystem::file_type::regular) return false;
    auto size = std::filesystem::file_size(path, ec);
    return !ec && size > 0;
}

} // namespace

// Takes the first figure there is: the measured size, then the unedited files if the edit is kept,
// then the original less its edit data. Each is held at 0 or above, so a negative stored number
// cannot reach a total.
std::int64_t EncodeJob::archivedBytes() const {
    if (result.archivedSize) return std::max<std::int64_t>(*result.archivedSize, 0);
    // A clip's road keeps its edit whatever the photo setting says.
    const bool keepsEdit = kind == MediaKind::video || options.keepEditsEditable.value_or(true);
    if (snapshot.uneditedBytes && keepsEdit) return std::max<std::int64_t>(*snapshot.uneditedBytes, 0);
    // With 10000000 original bytes, 400000 of them edit data, this gives 9600000. An absent
    // editBytes takes nothing off.
    return std::max<std::int64_t>(originalBytes() - std::max<std::int64_t>(snapshot.editBytes.value_or(0), 0), 0);
}

// A copy larger than its original saves 0, not a negative amount: 500 bytes that became 620 give
// 0.
std::optional<std::int64_t> EncodeJob::savedBytes() const {
    if (run.status != JobStatus::completed || !result.outputSize) return std::nullopt;
    return std::max<std::int64_t>(originalBytes() - *result.outputSize, 0);
}

// An original of 1000 bytes with a copy of 400 gives 0.6. The size test keeps the division from
// meeting a zero.
std::optional<double> EncodeJob::savingsFraction() const {
    auto saved = savedBytes();
    if (!saved || originalBytes() <= 0) return std::nullopt;
    return static_cast<double>(*saved) / static_cast<double>(originalBytes());
}

// An import whose check is absent counts as not verified. Once markOriginalDeleted has set its
// date, this stays false for the job.
bool EncodeJob::canDeleteOriginal() const {
    const auto& copy = result.importedAssetIdentifier;
    return run.status == JobStatus::completed && source.isPhotos() && copy && *copy != source.value &&
           result.importVerified.value_or(false) && !result.originalDeletedAt;
}

bool EncodeJob::hasRequiredArchive(int minimumFileCount, Manifest manifest) const {
    if (!options.keepsOriginals()) return true;
    std::vector<std::string> paths;
    // A manifest that is present but empty does not fall back to the main path: paths stays empty
    // and the check fails below.
    if (result.originalPaths) paths = *result.originalPaths;
    else if (manifest == Manifest::optional && result.originalPath) paths = {*result.originalPath};
    // With originals kept an empty archive never passes, whatever minimum the caller asks for.
    if (paths.empty()) return false;
    // A path listed twice counts once, so two equal entries do not meet a minimum of 2.
    std::unordered_set<std::string> distinct(paths.begin(), paths.end());
    if (static_cast<long>(distinct.size()) < minimumFileCount) return false;
    // The main path has to be the manifest's first entry. An absent originalPath differs from any
    // text and fails here too.
    if (result.originalPath != paths.front()) return false;
    return std::all_of(paths.begin(), paths.end(), isFileWithContent);
}

// Once the original is deleted its source can no longer be drawn from, so the library copy is
// taken, then the output file. With neither, the source is still returned, as there is nothing
// better to name.
MediaSource EncodeJob::thumbnailSource() const {
    if (!result.originalDeletedAt) return source;
    if (result.importedAssetIdentifier) return MediaSource::photos(*result.importedAssetIdentifier);
    if (result.outputPath) return MediaSource::file(*result.outputPath);
    return source;
}

// Packs the status into bits 0 to 2, the two copy flags into bits 3 and 4, and the attempts above
// them. A completed first run with an output file and no import gives 2 + 8 + 32 = 42. Status
// values above 7 would run into the flags.
std::uint64_t EncodeJob::pictureState() const {
    // A change of status or a new run, and a copy that came to be.
    return std::uint64_t(run.status) | std::uint64_t(result.outputPath.has_value()) << 3 |
           std::uint64_t(result.importedAssetIdentifier.has_value()) << 4 | std::uint64_t(std::uint32_t(attempts)) << 5;
}

// ----- Lifecycle

void EncodeJob::start(TimePoint now) {
    // The current status is not tested, so the caller has to choose a job that may run.
    // wasInterrupted is left as recoverInterrupted set it, and finish clears it.
    run.status = JobStatus::running;
    run.startedAt = now;
    // Counted at the start and left alone by retry and recoverInterrupted, so a run that was cut
    // off counts as well.
    attempts += 1;
    run.error.reset();
    run.progress = 0;
    run.stage = "Starting";
}

bool EncodeJob::applyProgress(const std::string& newStage, std::optional<double> fraction,
                              const std::optional<std::string>& newOutputPath,
                              const std::optional<std::string>& newPartialPath,
                              const std::optional<std::string>& newOriginalPath) {
    // A message that arrives after finish must not write over the end state or bring back an
    // output path that finish cleared.
    if (run.status != JobStatus::running) return false;
    run.stage = newStage;
    // Stored as given, with no clamp, so keeping the range is up to the sender.
    if (fraction) run.progress = *fraction;
    if (newOutputPath) result.outputPath = newOutputPath;
    if (newPartialPath) run.partialPath = newPartialPath;
    if (newOriginalPath) result.originalPath = newOriginalPath;
    return true;
}

void EncodeJob::finish(const JobOutcome& outcome, Seconds elapsed, TimePoint now,
                       const std::function<bool(const std::string&)>& outputExists) {
    // These four hold for every outcome, so they come before the branches and before the early
    // return for a missing copy.
    run.finishedAt = now;
    run.elapsed = elapsed;
    run.partialPath.reset();
    run.wasInterrupted = false;

    if (auto* completed = std::get_if<JobOutcome::Completed>(&outcome.value)) {
        const auto& r = completed->result;
        // A run that did not keep its output is not asked for a file; it can complete with the
        // library copy alone.
        if (r.outputKept && !outputExists(r.outputPath)) {
            // The rest of the record stays as the run left it, for the user to look at.
            run.status = JobStatus::failed;
            run.error = missingOutputMessageFor(r, options.albumName);
            return;
        }
        run.status = JobStatus::completed;
        run.progress = 1;
        run.stage.clear();
        // Cleared only on this branch. The early return above leaves it, so a copy still waiting
        // to be recorded is not forgotten.
        unrecordedResult.reset();
        // Without a kept output the path is emptied, even one that applyProgress had set, and
        // resultCopy then turns to the imported asset.
        result.outputPath = r.outputKept ? std::optional(r.outputPath) : std::nullopt;
        result.originalPath = r.originalPath;
        result.originalPaths = r.originalPaths;
        result.sourceSize = r.sourceSize;
        result.outputSize = r.outputSize;
        result.archivedSize = r.archivedSize;
        result.actualEncoder = r.actualEncoder;
        result.pairSizes = r.pairSizes;
        result.photoResize = r.photoResize;
        result.warnings = r.warnings;
        result.importedAssetIdentifier = r.importedAssetIdentifier;
        result.importVerified = r.importVerified;
        result.fieldsCopied = r.fieldsCopied;
    } else if (auto* failed = std::get_if<JobOutcome::Failed>(&outcome.value)) {
        // Progress stays where the run stopped, whereas a cancelled job goes back to 0.
        run.status = JobStatus::failed;
        run.error = failed->message;
        // The outcome is const, so the endings are cut from this copy. "Import failed. This run's
        // output stays in Compressed." becomes "Import failed."
        result.warnings = failed->warnings;
        // A failed run keeps no output (below): no warning says it stays.
        for (auto& warning : result.warnings)
            if (warning.ends_with(outputStaysWarningEnd))
                warning.resize(warning.size() - std::string_view(outputStaysWarningEnd).size());
        // Without a new value the earlier one is kept, so a retry that fails for another reason
        // does not lose the copy already made.
        if (failed->unrecorded) unrecordedResult = failed->unrecorded;
        run.stage.clear();
        // The run named its output before writing it; a failed run has none, and the file at that
        // name, if any, may be another process's copy, which nothing here may offer to remove.
        result.outputPath.reset();
    } else if (auto* skipped = std::get_if<JobOutcome::Skipped>(&outcome.value)) {
        run.status = JobStatus::skipped;
        // The reason shares the field with real errors, so a text there does not by itself mean
        // failure; the status tells which it is.
        run.error = skipped->reason;
        run.keptForGood = skipped->forGood;
        run.stage.clear();
    } else {
        // Whatever is not one of the three outcomes tested above ends here, so a new kind of
        // outcome would pass for a cancel until it has its own branch.
        run.status = JobStatus::cancelled;
        run.progress = 0;
        run.stage.clear();
        result.outputPath.reset();
    }
}

void EncodeJob::recoverInterrupted() {
    if (run.status != JobStatus::running) return;
    run.status = JobStatus::pending;
    run.progress = 0;
    run.stage.clear();
    run.wasInterrupted = true;
    run.partialPath.reset();
    // applyProgress may have stored this path before the copy was whole, so it must not stand as a
    // result of the run that was cut off.
    result.outputPath.reset();
}

bool EncodeJob::retry() {
    if (run.status != JobStatus::failed && run.status != JobStatus::cancelled && run.status != JobStatus::skipped)
        return false;
    // Replacing both structs also resets fields added to them later. The attempts and
    // unrecordedResult lie outside them and so survive the retry.
    run = Run{};
    result = Result{};
    ignoreJournal = true;
    return true;
}

std::optional<EncodeJob> EncodeJob::compressedAgain(TimePoint now) const {
    // The completed job is not changed: the new one gets its own id, no attempts and an empty
    // result, so the links to the first copy stay where they are.
    if (run.status != JobStatus::completed) return std::nullopt;
    return create(source, snapshot, profile, options, kind, IgnoreJournal::yes, now);
}

void EncodeJob::markOriginalDeleted(TimePoint at) { result.originalDeletedAt = at; }

void EncodeJob::setFieldsCopied(bool copied, const std::vector<std::string>& newWarnings) {
    result.fieldsCopied = copied;
    // A prefix test, so an earlier warning goes whatever detail follows those words. It has to run
    // before the insert, or new warnings with the same beginning would be erased too.
    std::erase_if(result.warnings, [](const std::string& w) { return w.rfind(fieldsNotCopiedWarning, 0) == 0; });
    result.warnings.insert(result.warnings.end(), newWarnings.begin(), newWarnings.end());
}

// ----- Quality label and result copy

namespace {

struct PhotoPreset {
    double quality;
    int level;
    const char* title;
};
// Levels use the scale of videoTitles, with 2 the highest. The qualities lie further apart than
// the tolerance in quality(), so at most one preset matches.
constexpr PhotoPreset photoPresets[] = {{0.85, 2, "High"}, {0.75, 1, "Balanced"}, {0.6, 0, "Smaller"}};
constexpr const char* customPhotoTitle = "Custom";
constexpr const char* videoTitles[] = {"Low", "Medium", "High"}; // by level
std::string crfTitle(int crf) { return "CRF " + std::to_string(crf); }

} // namespace

JobQuality EncodeJob::quality() const {
    // A job without a kind is labelled as a video. For photos, 0.7505 is still "Balanced", while
    // 0.76 or an absent quality is "Custom" with no level.
    if (kind == MediaKind::photo || kind == MediaKind::livePhoto) {
        for (const auto& p : photoPresets)
            if (options.photoQuality && std::abs(*options.photoQuality - p.quality) <= 0.001)
                return {p.level, p.title};
        return {std::nullopt, customPhotoTitle};
    }
    auto level = videoQualityLevel(profile);
    // Settings that match no level are named by their number, so an sdrCRF of 23 reads "CRF 23"
    // and has no level to rank by.
    if (!level) return {std::nullopt, crfTitle(profile.sdrCRF)};
    switch (*level) {
    case QualityLevel::low: return {0, videoTitles[0]};
    case QualityLevel::high: return {2, videoTitles[2]};
    default: return {1, videoTitles[1]};
    }
}

// Built from the tables quality() reads, so a preset added there is included. "High" comes twice,
// once for photos and once for videos.
std::vector<std::string> EncodeJob::qualityTitles() {
    std::vector<std::string> titles{customPhotoTitle, crfTitle(51)}; // the widest number a CRF setting takes
    for (const auto& p : photoPresets) titles.emplace_back(p.title);
    titles.insert(titles.end(), std::begin(videoTitles), std::end(videoTitles));
    return titles;
}

std::set<std::string> EncodeJob::laterOutputs(JobsView jobs) const {
    const auto& output = result.outputPath;
    if (!output || !run.finishedAt) return {};
    for (const auto& other : jobs) {
        // Paths are compared as text, so two spellings of one file do not match. A job that did
        // not complete is passed over even if it names this path.
        if (other.id == id || other.run.status != JobStatus::completed || other.result.outputPath != output) continue;
        // A job without a finish time counts as the earliest, and an equal time is not later, so
        // neither marks this copy as replaced.
        if (other.run.finishedAt.value_or(TimePoint::min()) > *run.finishedAt) return {*output};
    }
    return {};
}

// Tries the output file first, then the library copy, and only then says why there is none. The
// caller passes the set from laterOutputs; with an empty set, a file that a later job wrote would
// pass for this job's own.
JobResultCopy EncodeJob::resultCopy(const std::function<bool(const std::string&)>& fileExists,
                                    const std::function<bool(const std::string&)>& assetExists,
                                    const std::set<std::string>& later) const {
    using Unavailable = JobResultCopy::Unavailable;
    if (run.status != JobStatus::completed) return {Unavailable{Unavailable::NotCompleted{}}};
    const auto& output = result.outputPath;
    const auto& copy = result.importedAssetIdentifier;
    // A replaced path is not looked up on disk, because a file found there would be the later
    // job's copy.
    bool replaced = output && later.contains(*output);
    if (output && !replaced && fileExists(*output)) return {JobResultCopy::File{*output}};
    // The imported identifier is a copy unless it names the job's own source asset.
    bool hasPhotosCopy = copy && !(source.isPhotos() && source.value == *copy);
    if (hasPhotosCopy && assetExists(*copy)) return {JobResultCopy::Photos{*copy}};
    // Reported only after the library copy was tried, so a job whose file was replaced still leads
    // to its imported asset if that exists.
    if (replaced) return {Unavailable{Unavailable::Replaced{*output}}};
    // Carries the path and whether a library copy was looked for, so that the message can name
    // what is gone. Both can be empty when the run kept no output and imported nothing.
    return {Unavailable{Unavailable::Missing{output, hasPhotosCopy}}};
}

// Walks the whole job list on each call. The overload above takes a ready set and other file tests
// instead.
JobResultCopy EncodeJob::resultCopy(JobsView among,
                                    const std::function<bool(const std::string&)>& assetExists) const {
    return resultCopy(JobResultFiles::isRegularFile, assetExists, laterOutputs(among));
}

} // namespace shrinkwell
