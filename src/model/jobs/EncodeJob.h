#pragma once
// One queued job: what it compresses, the options it runs with, its status and its result.
#include "model/settings/EncodingOptions.h"
#include "model/settings/JobOptions.h"
#include "model/jobs/JobResult.h"
#include "model/photos/LivePairSizes.h"
#include "model/media/MediaKind.h"
#include "model/media/MediaSource.h"
#include "model/photos/PhotoDownscale.h"
#include "model/settings/SettingsEnums.h"
#include "runtime/Dates.h"
#include "runtime/RawEnum.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class JobsView;

// What the original looked like when the job was queued.
struct SourceSnapshot {
    std::string filename;
    std::int64_t sizeBytes = 0; // every original file of the asset, those no copy is made of too
    Seconds duration{0};
    int width = 0;  // display size: already swapped for a 90 or 270 degree rotation
    int height = 0;
    std::optional<double> frameRate;
    std::optional<std::string> codec;
    std::optional<TimePoint> creationDate;
    std::optional<bool> isHDR;
    std::optional<std::string> dolbyVision; // the Dolby Vision code as decimal text ("84")
    std::optional<bool> hasRAWPair;
    // The name of a RAW pair's second file, which no copy carries: without Originals it is gone for
    // good once the library lets the original go. Absent for other items and in jobs queued before.
    std::optional<std::string> alternateFilename;
    // Of sizeBytes, an edit's files that are no picture or video (its data): no road archives them.
    std::optional<std::int64_t> editBytes;
    // An edited item's unedited files, all that Originals takes when the job keeps the edit editable
    // (the render and the edit data travel with the copy): an edited photo while the job keeps edits
    // editable, an edited Slo-mo or Cinematic clip always. Absent for anything else.
    std::optional<std::int64_t> uneditedBytes;

    bool operator==(const SourceSnapshot&) const = default;
};
// Dates as ISO 8601 text in UTC with whole seconds, the queue file's form.
void to_json(Json& j, const SourceSnapshot& snapshot);
void from_json(const Json& j, SourceSnapshot& snapshot);

enum class JobStatus { pending, running, completed, failed, cancelled, skipped };
SHRINKWELL_RAW_ENUM(JobStatus, {JobStatus::pending, "pending"}, {JobStatus::running, "running"},
                    {JobStatus::completed, "completed"}, {JobStatus::failed, "failed"},
                    {JobStatus::cancelled, "cancelled"}, {JobStatus::skipped, "skipped"})

// Whether a new job skips the journal's "already processed" check (a retry or a compress-again does).
enum class IgnoreJournal { no, yes };
// Whether hasRequiredArchive accepts the main path alone when the job has no manifest.
enum class Manifest { optional, required };

// One queued piece of work: compress one video, photo or Live Photo. A job is its identity (fixed
// when queued), its current run and that run's result; a retry starts a fresh run and result. The
// queue drives it through the lifecycle members below; the processor reads it and answers with a
// JobOutcome.
struct EncodeJob {
    // The current run: where it stands and how it ended.
    struct Run {
        JobStatus status = JobStatus::pending;
        double progress = 0;
        std::string stage; // empty when not running
        std::optional<TimePoint> startedAt;
        std::optional<TimePoint> finishedAt;
        std::optional<Seconds> elapsed;
        std::optional<std::string> partialPath; // the file being written
        std::optional<std::string> error;
        bool wasInterrupted = false;
        bool keptForGood = false; // kept as is for a reason no retry changes (JobOutcome::Skipped::forGood)

        bool operator==(const Run&) const = default;
    };

    // What the run produced, and what later happened to it.
    struct Result {
        std::optional<std::string> outputPath;
        std::optional<std::string> originalPath;
        std::optional<std::vector<std::string>> originalPaths; // the archive manifest, main file first
        std::optional<std::int64_t> sourceSize;
        std::optional<std::int64_t> outputSize;
        std::optional<std::int64_t> archivedSize; // the files the run moved into Originals
        std::optional<LivePairSizes> pairSizes;
        std::optional<PhotoResize> photoResize;
        std::optional<Encoder> actualEncoder;
        std::vector<std::string> warnings;
        std::optional<std::string> importedAssetIdentifier;
        std::optional<bool> importVerified;
        std::optional<bool> fieldsCopied;
        std::optional<TimePoint> originalDeletedAt;

        bool operator==(const Result&) const = default;
    };

    // Identity: what to compress and how.
    std::string id; // upper-case UUID
    MediaSource source;
    SourceSnapshot snapshot;
    EncodingProfile profile;
    JobOptions options;
    std::optional<MediaKind> kind;
    // The folder of the library a library item was queued from; none for files, and for jobs
    // queued before the library could be changed.
    std::optional<std::string> libraryFolder;
    TimePoint addedAt;
    bool ignoreJournal = false;
    int attempts = 0; // runs started, counted across retries
    // A good copy made by an earlier run whose result could not be recorded in the journal: kept
    // across retries until a run records it, so the next run takes it over instead of making (and
    // importing) another one.
    std::optional<JobOutcomeResult> unrecordedResult;

    Run run;
    Result result;

    // A new pending job with a fresh id, added now.
    static EncodeJob create(MediaSource source, SourceSnapshot snapshot, EncodingProfile profile,
                            JobOptions options, std::optional<MediaKind> kind, IgnoreJournal ignoreJournal,
                            TimePoint now = Clock::now());

    // --- Derived facts
    // The bytes of the original's files: as the run measured them, else as they were when queued.
    std::int64_t originalBytes() const { return result.sourceSize.value_or(snapshot.sizeBytes); }
    // The bytes of the files the job moves into Originals: as the run measured them, else what its
    // road will archive (an edit kept editable leaves the render and the edit data to the copy).
    std::int64_t archivedBytes() const;
    std::optional<std::int64_t> savedBytes() const;
    std::optional<double> savingsFraction() const;
    // A completed Photos job whose verified copy in Photos is another asset, original not yet deleted.
    bool canDeleteOriginal() const;
    // Whether the saved original is complete on disk: every archived path a regular file (a link
    // does not count) with content. With originals kept, at least one archived file is always
    // required, whatever minimum is asked. Reads the file system; never throws.
    bool hasRequiredArchive(int minimumFileCount, Manifest manifest) const;
    // The item to draw the job's picture from.
    MediaSource thumbnailSource() const;
    // Changes whenever the job's picture may have come to be had: a picture asked while the file was
    // still read or written, or before its copy existed, is asked again then, and no sooner.
    std::uint64_t pictureState() const;

    // --- Lifecycle, as the queue drives it
    void start(TimePoint now = Clock::now());
    // A progress message; applied only while running (returns false otherwise). An absent value
    // never clears a field.
    bool applyProgress(const std::string& stage, std::optional<double> fraction,
                       const std::optional<std::string>& outputPath,
                       const std::optional<std::string>& partialPath,
                       const std::optional<std::string>& originalPath);
    // Records the outcome. `outputExists` is asked only for a kept output of a completed outcome.
    void finish(const JobOutcome& outcome, Seconds elapsed, TimePoint now,
                const std::function<bool(const std::string&)>& outputExists);
    // A queue loaded while this job was running: back to pending, marked interrupted.
    void recoverInterrupted();
    // Back to pending for another run; only failed, cancelled and skipped jobs (returns false
    // otherwise), so a completed job never loses the links to its copy and its deleted original.
    bool retry();
    // A new pending job for the same item and settings; only for a completed job.
    std::optional<EncodeJob> compressedAgain(TimePoint now = Clock::now()) const;
    void markOriginalDeleted(TimePoint at);
    // Titles, captions and keywords copied later: replaces the earlier warning about them.
    void setFieldsCopied(bool copied, const std::vector<std::string>& newWarnings);

    // --- Quality label and result copy
    JobQuality quality() const;
    // Every title quality() gives, a custom CRF's with its widest number: what a column of them must hold.
    static std::vector<std::string> qualityTitles();
    // This job's output path when a later completed job wrote its copy to the same path.
    std::set<std::string> laterOutputs(JobsView jobs) const;
    JobResultCopy resultCopy(const std::function<bool(const std::string&)>& fileExists,
                             const std::function<bool(const std::string&)>& assetExists,
                             const std::set<std::string>& laterOutputs) const;
    // With regular files on disk as the file test and the given library test for assets.
    JobResultCopy resultCopy(JobsView among,
                             const std::function<bool(const std::string&)>& assetExists) const;

    bool operator==(const EncodeJob&) const = default;
};
// Keys in the queue file's order (identity, run and result fields interleaved as stored); absent
// optionals are left out, never null. Dates as ISO 8601 text in UTC with whole seconds; durations
// as seconds.
void to_json(Json& j, const EncodeJob& job);
void from_json(const Json& j, EncodeJob& job);
// The same with the profile and the options already read (jobs queued together share them, and a
// long list reads each of their texts once); those two keys of `j` are not read.
void from_json(const Json& j, EncodeJob& job, EncodingProfile profile, JobOptions options);

inline constexpr const char* missingOutputMessage =
    "The copy was gone from its folder when the job ended, so the job was not counted as done. Add the item "
    "to the queue again to make a new copy.";
// What a job that failed after the library took its copy (`copyImported`) or its original went into
// the album `originalAlbum` leaves in the library, and what to do before the item is queued again.
std::string leftInLibrary(bool copyImported, const std::optional<std::string>& originalAlbum);
// Why a job whose copy `result` was gone from its folder when it ended failed, and what to do: a new
// copy of an item whose copy the library took already would not be imported, so that comes first.
std::string missingOutputMessageFor(const JobOutcomeResult& result, const std::string& albumName);
// Ends the warning of an import that did not happen while the copy stays in the Compressed folder.
inline constexpr const char* outputStaysWarningEnd = " This run's output stays in Compressed.";
inline constexpr const char* fieldsNotCopiedWarning = "Title, caption and keywords weren't copied";

} // namespace shrinkwell
