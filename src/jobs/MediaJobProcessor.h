#pragma once
// Turns one queued job into one outcome: the first checks, the dispatch to the job's path, and the
// frame every path shares (its work files, the journal line of a status, failures made outcomes).
#include "jobs/AsyncMutex.h"
#include "jobs/JobProblems.h"
#include "queue/EncodeQueue.h"
#include "runtime/AtomicFile.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/TaskPool.h"
#include "runtime/UniqueFd.h"
#include "tools/Toolchain.h"
#include "video/transcode/EncoderGovernor.h"
#include "video/transcode/ValidationReport.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class JournalLocks;

class MediaJobProcessor : public JobProcessing {
public:
    // The work files of one job, so that a failure can remove them. A path names a file here when
    // it makes it and forgets it once it moved or removed it itself.
    struct Context {
        std::optional<std::filesystem::path> partial;            // the copy being written: always removed
        std::optional<std::filesystem::path> temporaryOriginal;  // an exported original
        std::optional<std::filesystem::path> temporaryCompanion; // a second exported file with it
        std::optional<std::filesystem::path> temporaryDirectory; // a work folder of the job
        // The job's own "export-<UUID>" folder in its work folder, which holds everything it exports,
        // and the hold that keeps the start-up sweeps away from it while the job runs. It goes when
        // the job ends, unless the job's sentence says a file in it is kept.
        std::optional<std::filesystem::path> exportFolder;
        UniqueFd exportFolderHold;
        // When this run of the job began: the copies it moved into place are filed since then.
        TimePoint started = Clock::now();
    };

    // What the steps after a successful validation add to the copy.
    struct SuccessExtras {
        std::optional<std::string> originalPath; // the first saved original file
        std::vector<std::string> warnings;
        std::optional<std::string> importedAssetIdentifier;
        std::optional<bool> importVerified;
        std::optional<bool> fieldsCopied;
        std::optional<std::vector<std::string>> originalPaths;
        std::optional<std::int64_t> archivedBytes; // of the files in originalPaths, as they were saved
        // Original files no copy is made of that count in the original's size (an edited clip's
        // camera original beside the rendering the copy is made from, and its edit's data).
        std::int64_t companionBytes = 0;
        std::vector<std::string> editIssues;
        std::vector<std::string> kindIssues;
        bool originalInAlbum = false; // the original was put into the job's album
        bool operator==(const SuccessExtras&) const = default;
    };

    // The copy is good but its original could not be saved; the exported original stays at `path`.
    class OriginalNotSaved : public Error {
    public:
        OriginalNotSaved(std::string path, std::string reason);
        // For the failure `cause` of saving it.
        OriginalNotSaved(std::string path, const std::exception& cause);
        // An original of several files that all stay behind (a Live Photo's video and still); `path`
        // is the first of them.
        OriginalNotSaved(std::vector<std::string> paths, const std::exception& cause);
        const std::string& path() const { return path_; }
        const std::string& reason() const { return reason_; }
        // The file error that stopped the save, when it was one.
        const std::optional<FileError>& fileError() const { return fileError_; }
        // The sentence with its reason told as `reason` (a full disk told with what ran out on it).
        std::string toldWith(const std::string& reason) const;

    private:
        std::string path_;
        std::string reason_;
        std::vector<std::string> paths_;
        bool told_ = false;
        std::optional<FileError> fileError_;
    };

    // The copy in the library does not show the Slo-mo or Cinematic kind of its original.
    class KindNotKept : public Error {
    public:
        using Error::Error;
    };

    // Locates the external tools anew on every call; none when ffmpeg, ffprobe or ExifTool is missing.
    using ToolchainProvider = std::function<std::optional<Toolchain>()>;
    using FreeSpace = JobProblems::FreeSpace;

    struct Options {
        FreeSpace freeSpace; // empty: the file system's own answer
        // The locks of the run of the program this processor belongs to, which its queue holds: the
        // removals at a job's start and when jobs leave act on lines of other runs only when these
        // prove those runs gone. None: only the lines of the jobs' own runs.
        std::shared_ptr<JournalLocks> journalLocks;
        // Called when takeFreedName has filed the line of a move to `name`, just before the move:
        // where a file of someone else's may take the name first. Empty: nothing is called.
        std::function<void(const std::filesystem::path& name)> beforeTakingName;
    };

    MediaJobProcessor(ToolchainProvider toolchain, std::shared_ptr<EncoderGovernor> governor, Options options = {});

    // The entry. Runs on a worker thread and never throws: every path's failure becomes an outcome
    // through handle(). `update` is called on this thread or on a tool's output thread.
    JobOutcome process(const EncodeJob& job, const UpdateFn& update, std::stop_token stop) override;
    // Removes, on a worker of its own, what the runs of jobs that left the list moved into place
    // without finishing (JobJournal::removeUnfinishedPlacings) and the exports their sentences say
    // were kept (CopySteps::removeKeptExports). A run that starts later waits for that removal, so
    // a job of an item added again finds the names free. A job whose item has a run under way now
    // is removed once that run ends, so the removal never meets the lines of a live run of ours.
    void left(std::vector<std::unique_ptr<EncodeJob>> jobs) override;
    // Where the copy `job`'s run placed at `output` stays: moved to `wanted`, the name it was
    // planned for first, when a job of its item that left during this run held that name and its
    // run is over (its copy has no owner then, and goes now), so that one copy keeps the first name.
    // The files `beside` it, each named after it (OutputPlanner::namedAfter), move with it, all of
    // them or none. Each move is filed as a placing is; a failure voids the line of the move that
    // failed, moves back what moved and voids its lines, and the copy stays where it is. Throws
    // JournalLocks::MoveRefused, once all is back, when a move's line was refused for want of the lock.
    std::filesystem::path takeFreedName(const EncodeJob& job, const std::filesystem::path& output,
                                        const std::filesystem::path& wanted,
                                        const std::vector<std::filesystem::path>& beside = {}) const;

    // Removes the job's work files, writes at most one journal line and says how the job ended:
    // cancelled (no line) when the failure is a cancellation or the job was stopped, skipped when
    // every tested encoding was larger, else failed with a sentence the user can act on.
    JobOutcome handle(std::exception_ptr failure, const EncodeJob& job, const Context& context,
                      std::stop_token stop) const;
    // Whether a failed job's exported original stays where the failure sentence says it was kept.
    enum class ExportFiles { remove, keep };
    // Removes what the context names (the exported files only unless they are kept); never fails.
    static void cleanUp(const Context& context, ExportFiles exportFiles);

    const std::shared_ptr<EncoderGovernor>& governor() const { return governor_; }
    // The external tools as found now; none when ffmpeg, ffprobe or ExifTool is missing.
    std::optional<Toolchain> tools() const;
    // Photo jobs running side by side write into the photo library one at a time, in turn.
    AsyncMutex& libraryAccess() const { return libraryAccess_; }
    std::optional<DiskRoom> freeSpace(const std::filesystem::path& path) const;

    // Why a local file's job stops before any work, or none when it may run.
    static std::optional<JobOutcome> localFileChecks(const EncodeJob& job);
    // The sentences of the checks before a job.
    static constexpr const char* alreadyProcessed =
        "Already processed earlier (see journal.jsonl). Use Retry to process it again.";
    static constexpr const char* alreadyACopy = "This clip is already a copy made by Pressbloom. Use Retry to process it again.";
    static std::string missingTools();
    static std::string notRegularFile(const std::filesystem::path& path);
    // The name the user knows the job's item by: the library's file name, or the local file's.
    static std::string shownName(const EncodeJob& job);

private:
    // The entry's work, in the context that `process` clears up after it.
    JobOutcome processIn(Context& context, const EncodeJob& job, const UpdateFn& update, std::stop_token stop);

    ToolchainProvider toolchain_;
    std::shared_ptr<EncoderGovernor> governor_;
    Options options_;
    mutable AsyncMutex libraryAccess_;
    // Hands the removal of what the jobs left to `tidying_`. Under runs_.mutex.
    void tidyAfter(std::vector<std::unique_ptr<EncodeJob>> jobs);
    // Removes now what the runs of the jobs of `job`'s item that left during its run moved into
    // place, of those jobs whose run is over. Only lines of their own runs; the rest waits for the
    // end of this run as `left` says.
    void removeLeftBeside(const EncodeJob& job) const;

    // The items of the runs under way (a journal key once per run) and their jobs' ids, the jobs
    // that left while a run of their item was under way, by item, and the last removal handed to
    // `tidying_`, which runs them in turn.
    struct Runs {
        std::mutex mutex;
        std::multiset<std::string> items;
        std::multiset<std::string> jobs;
        std::map<std::string, std::vector<std::unique_ptr<EncodeJob>>> leftDuringRun;
        Task lastTidying;
    };
    mutable Runs runs_;
    TaskPool tidying_{1, "Shrinkwell.tidy"};
};

} // namespace shrinkwell
