#pragma once
// The steps the roads that make a library item's copy share: progress, planning the copy's names,
// a job kept as is, a rejected copy kept for inspection, a finished file put in place and the
// originals it saved.
#include "jobs/MediaJobProcessor.h"
#include "jobs/OutputPlanner.h"
#include "jobs/library/EditExport.h"
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "photo/PhotoEncoderError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shrinkwell::CopySteps {

using Extras = MediaJobProcessor::SuccessExtras;

// The journal's word on a library item before anything is read, none when the job may go on: a
// copy we imported is never compressed again (`importedEarlier`), not even on retry; otherwise,
// unless the job ignores the journal, an item done before or one named as our copy (`alreadyACopy`).
std::optional<JobOutcome> journalChecks(const EncodeJob& job, const std::string& identifier, const char* importedEarlier,
                                        const char* alreadyACopy);

// Hands the update to the queue when anybody listens.
void sendUpdate(const JobProcessing::UpdateFn& update, JobUpdate message);

// `path` with its last extension replaced by `extension` (".FAILED.heic").
std::filesystem::path withExtension(const std::filesystem::path& path, const std::string& extension);
// The name a copy is written under until it is checked and moved into place: the output's stem, a
// part of its own and "partial.<extension>" ("IMG_1__Pressbloom.3f9a04c2.partial.heic"). Its own for
// each run, so two processes making a copy of the same photo never write into one file.
std::filesystem::path partialOf(const std::filesystem::path& output, const std::string& extension);

// The folder a library job downloads into: its own when it names one, else the user's private work
// folder. Made when missing; throws when it is not private to the user.
std::filesystem::path workFolder(const EncodeJob& job);

// The job's own folder for what it exports, "export-<UUID>" in its work folder: made and held on the
// first call, the same folder afterwards. A full run key in the name, so that start-up never takes a
// folder of the user's for one of ours. Throws when it cannot be made.
std::filesystem::path exportFolder(const EncodeJob& job, MediaJobProcessor::Context& context);
// Removes the export folders that the sentences of jobs that left the list say a file is kept in,
// once no job will read that file again: only a folder the record of made paths (MadePaths::current)
// knows, directly in the job's work folder, so that a sentence read back from the queue file names
// nothing the program did not make. Never throws.
void removeKeptExports(JobsView jobs);

// A work folder and everything in it; a folder that is gone already counts as removed.
void removeFolderQuietly(const std::filesystem::path& folder);

// The job stops as it is: files the "skipped" line with the reason, removes the job's work files
// and returns the skip.
JobOutcome keptAsIs(const EncodeJob& job, const MediaJobProcessor::Context& context, const std::string& reason);
// The same for a refusal the file alone shows (PhotoEncoderError::keepsPhotoAsIs): kept for good.
JobOutcome keptAsIs(const EncodeJob& job, const MediaJobProcessor::Context& context, const PhotoEncoderError& refusal);

// The copy's name under the job's policy, planned with the names `beside` gives: the output, or
// the skip (filed, the work files removed) when the policy skips because one of them is there.
std::variant<std::filesystem::path, JobOutcome> planOutput(const EncodeJob& job, const MediaJobProcessor::Context& context,
                                                           const std::filesystem::path& wanted,
                                                           const OutputPlanner::Beside& beside = {});
// The same for a copy that carries an edit: every edit file of `exported` and the road's own
// `more` names are planned beside it, so none replaces a file of another.
std::variant<std::filesystem::path, JobOutcome> planEditedCopy(const EncodeJob& job, const MediaJobProcessor::Context& context,
                                                               const std::filesystem::path& wanted, const EditExport& exported,
                                                               const OutputPlanner::Beside& more);

// A copy the validation turned down.
struct Rejection {
    std::filesystem::path partial;
    std::filesystem::path rejected; // where it stays for inspection, replacing an older one
    std::string noun;               // "copy" or "video", as the message names it
    std::optional<std::int64_t> sourceBytes; // for the journal line, when the road measured them
    std::optional<std::int64_t> outputBytes;
    Seconds elapsed{};
    std::vector<std::string> problems;
};
// Moves the partial copy to its rejected name, removes the job's other work files, writes the
// "validation_failed" line and fails the job with the problems.
JobOutcome rejectCopy(const EncodeJob& job, MediaJobProcessor::Context& context, const Rejection& rejection);

// Whether `from` goes away once it is in place (a work file) or stays (a file the library still holds).
enum class Placing { move, copy };

// Moves (or copies) `from` to the planned `output`, the move filed in the journal first with the very
// file that takes the name (a copy is made beside `output` and moved from there; so is a move's file
// across disks), so that a kill before the job's end leaves nothing recovery cannot tell as the job's own. A file found there is replaced only under the overwrite
// policy; otherwise it is somebody else's and the move fails without touching it. A move (or copy)
// the system refuses throws NotPlaced; a line that cannot be filed, its own failure.
void putInPlace(const EncodeJob& job, const std::filesystem::path& from, const std::filesystem::path& output,
                CollisionPolicy policy, Placing placing);

// Puts the original, not the copy, into the job's album when it asks for that; an imported copy
// that could not be verified keeps the original out. A failure is a warning that names the item
// as `noun` ("photo", "Live Photo", "clip").
void addOriginalToAlbum(const JobOptions& options, const std::string& identifier, const std::string& noun, Extras& extras);

// Fills `originalPath` and `originalPaths` from where the originals were saved.
void recordSavedOriginals(Extras& extras, const std::vector<std::filesystem::path>& saved);

} // namespace shrinkwell::CopySteps
