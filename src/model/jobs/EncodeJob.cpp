#include "model/jobs/EncodeJob.h"

#include "runtime/JsonDates.h"
#include "runtime/Utf8.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <unordered_set>

namespace shrinkwell {

namespace {

TimePoint requiredDate(const Json& j, std::string_view key) {
    json::required<std::string>(j, key); // missing or not text
    return *json::optionalIsoDate(j, key);
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

void to_json(Json& j, const SourceSnapshot& s) {
    j = Json::object();
    j["filename"] = s.filename;
    j["sizeBytes"] = s.sizeBytes;
    j["duration"] = s.duration;
    j["width"] = s.width;
    j["height"] = s.height;
    json::putOptional(j, "frameRate", s.frameRate);
    json::putOptional(j, "codec", s.codec);
    json::putIsoDate(j, "creationDate", s.creationDate);
    json::putOptional(j, "isHDR", s.isHDR);
    json::putOptional(j, "dolbyVision", s.dolbyVision);
    json::putOptional(j, "hasRAWPair", s.hasRAWPair);
}

void from_json(const Json& j, SourceSnapshot& s) {
    json::requireObject(j, "snapshot");
    s.filename = json::required<std::string>(j, "filename");
    s.sizeBytes = json::required<std::int64_t>(j, "sizeBytes");
    s.duration = json::required<double>(j, "duration");
    s.width = json::required<int>(j, "width");
    s.height = json::required<int>(j, "height");
    s.frameRate = json::optional<double>(j, "frameRate");
    s.codec = json::optional<std::string>(j, "codec");
    s.creationDate = json::optionalIsoDate(j, "creationDate");
    s.isHDR = json::optional<bool>(j, "isHDR");
    s.dolbyVision = json::optional<std::string>(j, "dolbyVision");
    s.hasRAWPair = json::optional<bool>(j, "hasRAWPair");
}

void to_json(Json& j, const EncodeJob& job) {
    j = Json::object();
    j["id"] = job.id;
    j["source"] = job.source;
    j["snapshot"] = job.snapshot;
    j["profile"] = job.profile;
    j["options"] = job.options;
    json::putOptional(j, "kind", job.kind);
    j["status"] = job.status;
    j["progress"] = job.progress;
    j["stage"] = job.stage;
    j["addedAt"] = iso8601(job.addedAt);
    json::putIsoDate(j, "startedAt", job.startedAt);
    json::putIsoDate(j, "finishedAt", job.finishedAt);
    json::putOptional(j, "elapsed", job.elapsed);
    json::putOptional(j, "outputPath", job.outputPath);
    json::putOptional(j, "originalPath", job.originalPath);
    json::putOptional(j, "originalPaths", job.originalPaths);
    json::putOptional(j, "partialPath", job.partialPath);
    json::putOptional(j, "sourceSize", job.sourceSize);
    json::putOptional(j, "outputSize", job.outputSize);
    json::putOptional(j, "pairSizes", job.pairSizes);
    json::putOptional(j, "photoResize", job.photoResize);
    json::putOptional(j, "actualEncoder", job.actualEncoder);
    json::putOptional(j, "error", job.error);
    j["warnings"] = job.warnings;
    j["attempts"] = job.attempts;
    j["wasInterrupted"] = job.wasInterrupted;
    j["ignoreJournal"] = job.ignoreJournal;
    json::putOptional(j, "importedAssetIdentifier", job.importedAssetIdentifier);
    json::putOptional(j, "importVerified", job.importVerified);
    json::putOptional(j, "fieldsCopied", job.fieldsCopied);
    json::putIsoDate(j, "originalDeletedAt", job.originalDeletedAt);
}

void from_json(const Json& j, EncodeJob& job) {
    json::requireObject(j, "job");
    job.id = json::required<std::string>(j, "id");
    if (!isUuid(job.id)) throw JsonFormatError("The job id \u201C" + sanitizeUtf8(job.id) + "\u201D is not a UUID.");
    job.id = upper(job.id);
    job.source = json::required<MediaSource>(j, "source");
    job.snapshot = json::required<SourceSnapshot>(j, "snapshot");
    job.profile = json::required<EncodingProfile>(j, "profile");
    job.options = json::required<JobOptions>(j, "options");
    job.kind = json::optional<MediaKind>(j, "kind");
    job.status = json::required<JobStatus>(j, "status");
    job.progress = json::required<double>(j, "progress");
    job.stage = json::required<std::string>(j, "stage");
    job.addedAt = requiredDate(j, "addedAt");
    job.startedAt = json::optionalIsoDate(j, "startedAt");
    job.finishedAt = json::optionalIsoDate(j, "finishedAt");
    job.elapsed = json::optional<double>(j, "elapsed");
    job.outputPath = json::optional<std::string>(j, "outputPath");
    job.originalPath = json::optional<std::string>(j, "originalPath");
    job.originalPaths = json::optional<std::vector<std::string>>(j, "originalPaths");
    job.partialPath = json::optional<std::string>(j, "partialPath");
    job.sourceSize = json::optional<std::int64_t>(j, "sourceSize");
    job.outputSize = json::optional<std::int64_t>(j, "outputSize");
    job.pairSizes = json::optional<LivePairSizes>(j, "pairSizes");
    job.photoResize = json::optional<PhotoResize>(j, "photoResize");
    job.actualEncoder = json::optional<Encoder>(j, "actualEncoder");
    job.error = json::optional<std::string>(j, "error");
    job.warnings = json::required<std::vector<std::string>>(j, "warnings");
    job.attempts = json::required<int>(j, "attempts");
    job.wasInterrupted = json::required<bool>(j, "wasInterrupted");
    job.ignoreJournal = json::required<bool>(j, "ignoreJournal");
    job.importedAssetIdentifier = json::optional<std::string>(j, "importedAssetIdentifier");
    job.importVerified = json::optional<bool>(j, "importVerified");
    job.fieldsCopied = json::optional<bool>(j, "fieldsCopied");
    job.originalDeletedAt = json::optionalIsoDate(j, "originalDeletedAt");
}

EncodeJob EncodeJob::create(MediaSource source, SourceSnapshot snapshot, EncodingProfile profile,
                            JobOptions options, std::optional<MediaKind> kind, bool ignoreJournal, TimePoint now) {
    EncodeJob job;
    job.id = makeUuid();
    job.source = std::move(source);
    job.snapshot = std::move(snapshot);
    job.profile = std::move(profile);
    job.options = std::move(options);
    job.kind = kind;
    job.ignoreJournal = ignoreJournal;
    job.addedAt = now;
    return job;
}

// ----- Derived facts

namespace {
std::int64_t baseSize(const EncodeJob& job) { return job.sourceSize.value_or(job.snapshot.sizeBytes); }
} // namespace

std::optional<std::int64_t> EncodeJob::savedBytes() const {
    if (status != JobStatus::completed || !outputSize) return std::nullopt;
    return std::max<std::int64_t>(baseSize(*this) - *outputSize, 0);
}

std::optional<double> EncodeJob::savingsFraction() const {
    auto saved = savedBytes();
    if (!saved || baseSize(*this) <= 0) return std::nullopt;
    return static_cast<double>(*saved) / static_cast<double>(baseSize(*this));
}

bool EncodeJob::canDeleteOriginal() const {
    return status == JobStatus::completed && source.isPhotos() && importedAssetIdentifier &&
           *importedAssetIdentifier != source.value && importVerified.value_or(false) && !originalDeletedAt;
}

bool EncodeJob::hasRequiredArchive(int minimumFileCount, bool requiresManifest) const {
    if (!options.keepsOriginals()) return true;
    std::vector<std::string> paths;
    if (originalPaths) paths = *originalPaths;
    else if (!requiresManifest && originalPath) paths = {*originalPath};
    // With originals kept an empty archive never passes, whatever minimum the caller asks for.
    int minimum = std::max(minimumFileCount, 1);
    std::unordered_set<std::string> distinct(paths.begin(), paths.end());
    if (static_cast<long>(distinct.size()) < minimum) return false;
    if (!originalPath || *originalPath != paths.front()) return false;
    for (const auto& path : paths) {
        std::error_code ec;
        auto status = std::filesystem::status(path, ec);
        if (ec || !std::filesystem::is_regular_file(status)) return false;
        auto size = std::filesystem::file_size(path, ec);
        if (ec || size == 0) return false;
    }
    return true;
}

MediaSource EncodeJob::thumbnailSource() const {
    if (!originalDeletedAt) return source;
    if (importedAssetIdentifier) return MediaSource::photos(*importedAssetIdentifier);
    if (outputPath) return MediaSource::file(*outputPath);
    return source;
}

// ----- Lifecycle

void EncodeJob::start(TimePoint now) {
    status = JobStatus::running;
    startedAt = now;
    attempts += 1;
    error.reset();
    progress = 0;
    stage = "Starting";
}

bool EncodeJob::applyProgress(const std::string& newStage, std::optional<double> fraction,
                              const std::optional<std::string>& newOutputPath,
                              const std::optional<std::string>& newPartialPath,
                              const std::optional<std::string>& newOriginalPath) {
    if (status != JobStatus::running) return false;
    stage = newStage;
    if (fraction) progress = *fraction;
    if (newOutputPath) outputPath = newOutputPath;
    if (newPartialPath) partialPath = newPartialPath;
    if (newOriginalPath) originalPath = newOriginalPath;
    return true;
}

void EncodeJob::finish(const JobOutcome& outcome, double elapsedSeconds, TimePoint now,
                       const std::function<bool(const std::string&)>& outputExists) {
    finishedAt = now;
    elapsed = elapsedSeconds;
    partialPath.reset();
    wasInterrupted = false;

    if (auto* completed = std::get_if<JobOutcome::Completed>(&outcome.value)) {
        const auto& r = completed->result;
        if (r.outputKept && !outputExists(r.outputPath)) {
            // The rest of the record stays as the run left it, for the user to look at.
            status = JobStatus::failed;
            error = missingOutputMessage;
            return;
        }
        status = JobStatus::completed;
        progress = 1;
        stage.clear();
        outputPath = r.outputKept ? std::optional(r.outputPath) : std::nullopt;
        originalPath = r.originalPath;
        originalPaths = r.originalPaths;
        sourceSize = r.sourceSize;
        outputSize = r.outputSize;
        actualEncoder = r.actualEncoder;
        pairSizes = r.pairSizes;
        photoResize = r.photoResize;
        warnings = r.warnings;
        importedAssetIdentifier = r.importedAssetIdentifier;
        importVerified = r.importVerified;
        fieldsCopied = r.fieldsCopied;
    } else if (auto* failed = std::get_if<JobOutcome::Failed>(&outcome.value)) {
        status = JobStatus::failed;
        error = failed->message;
        warnings = failed->warnings;
        stage.clear();
    } else if (auto* skipped = std::get_if<JobOutcome::Skipped>(&outcome.value)) {
        status = JobStatus::skipped;
        error = skipped->reason;
        stage.clear();
    } else {
        status = JobStatus::cancelled;
        progress = 0;
        stage.clear();
        outputPath.reset();
    }
}

void EncodeJob::recoverInterrupted() {
    if (status != JobStatus::running) return;
    status = JobStatus::pending;
    progress = 0;
    stage.clear();
    wasInterrupted = true;
    partialPath.reset();
    outputPath.reset();
}

bool EncodeJob::retry() {
    if (status != JobStatus::failed && status != JobStatus::cancelled && status != JobStatus::skipped) return false;
    status = JobStatus::pending;
    progress = 0;
    stage.clear();
    warnings.clear();
    wasInterrupted = false;
    ignoreJournal = true;
    startedAt.reset();
    finishedAt.reset();
    elapsed.reset();
    error.reset();
    outputPath.reset();
    originalPath.reset();
    originalPaths.reset();
    partialPath.reset();
    sourceSize.reset();
    outputSize.reset();
    pairSizes.reset();
    photoResize.reset();
    actualEncoder.reset();
    importedAssetIdentifier.reset();
    importVerified.reset();
    fieldsCopied.reset();
    originalDeletedAt.reset();
    return true;
}

std::optional<EncodeJob> EncodeJob::compressedAgain(TimePoint now) const {
    if (status != JobStatus::completed) return std::nullopt;
    return create(source, snapshot, profile, options, kind, true, now);
}

void EncodeJob::markOriginalDeleted(TimePoint at) { originalDeletedAt = at; }

void EncodeJob::setFieldsCopied(bool copied, const std::vector<std::string>& newWarnings) {
    fieldsCopied = copied;
    std::erase_if(warnings, [](const std::string& w) { return w.rfind(fieldsNotCopiedWarning, 0) == 0; });
    warnings.insert(warnings.end(), newWarnings.begin(), newWarnings.end());
}

// ----- Quality label and result copy

JobQuality EncodeJob::quality() const {
    if (kind == MediaKind::photo || kind == MediaKind::livePhoto) {
        struct Preset { double quality; int level; const char* title; };
        for (auto p : {Preset{0.85, 2, "High"}, Preset{0.75, 1, "Balanced"}, Preset{0.6, 0, "Smaller"}})
            if (options.photoQuality && std::abs(*options.photoQuality - p.quality) <= 0.001)
                return {p.level, p.title};
        return {std::nullopt, "Custom"};
    }
    auto level = videoQualityLevel(profile);
    if (!level) return {std::nullopt, "CRF " + std::to_string(profile.sdrCRF)};
    switch (*level) {
    case VideoToolboxQuality::low: return {0, "Low"};
    case VideoToolboxQuality::high: return {2, "High"};
    default: return {1, "Medium"};
    }
}

std::set<std::string> EncodeJob::laterOutputs(const std::vector<EncodeJob>& jobs) const {
    if (!outputPath || !finishedAt) return {};
    for (const auto& other : jobs) {
        if (other.id == id || other.status != JobStatus::completed || other.outputPath != outputPath) continue;
        if (other.finishedAt.value_or(TimePoint::min()) > *finishedAt) return {*outputPath};
    }
    return {};
}

JobResultCopy EncodeJob::resultCopy(const std::function<bool(const std::string&)>& fileExists,
                                    const std::function<bool(const std::string&)>& assetExists,
                                    const std::set<std::string>& later) const {
    using Unavailable = JobResultCopy::Unavailable;
    if (status != JobStatus::completed) return {Unavailable{Unavailable::NotCompleted{}}};
    bool replaced = outputPath && later.contains(*outputPath);
    if (outputPath && !replaced && fileExists(*outputPath)) return {JobResultCopy::File{*outputPath}};
    // The imported identifier is a copy unless it names the job's own source asset.
    bool hasPhotosCopy = importedAssetIdentifier && !(source.isPhotos() && source.value == *importedAssetIdentifier);
    if (hasPhotosCopy && assetExists(*importedAssetIdentifier)) return {JobResultCopy::Photos{*importedAssetIdentifier}};
    if (replaced) return {Unavailable{Unavailable::Replaced{*outputPath}}};
    return {Unavailable{Unavailable::Missing{outputPath, hasPhotosCopy}}};
}

JobResultCopy EncodeJob::resultCopy(const std::vector<EncodeJob>& among,
                                    const std::function<bool(const std::string&)>& assetExists) const {
    return resultCopy(JobResultFiles::isRegularFile, assetExists, laterOutputs(among));
}

} // namespace shrinkwell
