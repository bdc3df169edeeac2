#pragma once
// How a job is filed in its journal: its key, its journal file and the bare line of a status.
#include "jobs/JobProblems.h"
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "model/settings/JobOptions.h"
#include "queue/Journal.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace shrinkwell {
class JournalLocks;
}

namespace shrinkwell::JobJournal {

// The journal's `assetIdentifier` of the job's item: "file:" + path for a file, the Photos local
// identifier itself for an asset (not the lists' "photos:" key).
std::string itemKey(const EncodeJob& job);

// The journal at the job's `journalPath`.
Journal of(const EncodeJob& job);

// Room a job's lines need on the journal's disk, with plenty to spare.
inline constexpr std::uint64_t neededRoom = std::uint64_t(1) << 20;

// Why the job's lines could not be recorded if it started now, as a sentence naming the journal's
// disk: something other than a file in the journal's place, a journal that does not open for
// appending, or less than neededRoom free on its disk. None when it may start. Writes nothing.
std::optional<std::string> notWritable(const EncodeJob& job, const JobProblems::FreeSpace& freeSpace);

// A line with the time now, the status and message, the item key, the snapshot's file name, the
// job's kind ("video" when it has none) and its run (runOf); every other field empty. Writes nothing.
Journal::Record record(const EncodeJob& job, const std::string& status, std::optional<std::string> message = {},
                       TimePoint now = Clock::now());

// "<job id>/<run number>": the run of the job that writes a line now.
std::string runOf(const EncodeJob& job);

// The last line of this status that a run of the job killed before it ended wrote: one written
// since the job was added. Nullopt for a job that was not interrupted.
std::optional<Journal::Record> interruptedLine(const EncodeJob& job, std::string_view status);

// The result of a run that was killed after writing its "validated" line but before the queue
// saved its end: the last such line for the item written since the job was added. Nullopt for a
// job that was not interrupted, and for a line of an earlier job (that one is "already processed").
std::optional<JobOutcomeResult> interruptedResult(const EncodeJob& job);

// Files a "placing" line for the checked copy at `from` that is about to be moved to `to`, so that a
// run killed before its "validated" line leaves a copy that recovery knows as its own. The run's lock
// beside the journal is taken again first when its file was deleted or replaced, and the line names
// the lock file held. Returns the line, for unplace. Throws when the line cannot be written or the
// lock taken: the move must not happen unrecorded.
Journal::Record recordPlacing(const EncodeJob& job, const std::filesystem::path& from, const std::filesystem::path& to);
// Voids "placing" `lines` whose moves did not happen or were undone, newest first, each by an
// "unplaced" line. Never throws: the failure that led here is the one to tell, and a line left
// standing reads as no move while its file is still at the name it had (UnfinishedPlacings::addPlacing).
void unplace(const EncodeJob& job, const std::vector<Journal::Record>& lines);

// Moves the checked copy at `from` to `to` under its "placing" lines (a move across disks files the
// new file it makes there too), calling `filed` after each line. A move that fails voids its lines
// ("unplaced") before the failure goes on, so that no line tells of a move that did not happen: a
// line that could not be filed (or a lock that refused it) as itself, the move as NotPlaced.
// Returns the lines, for putBack.
std::vector<Journal::Record> place(const EncodeJob& job, const std::filesystem::path& from,
                                   const std::filesystem::path& to, const std::function<void()>& filed = {});
// Moves a file that `place` moved from `from` to `to` back to `from`, then voids the move's `lines`.
// Throws the move's FileError when it cannot move it back (something took the name meanwhile, or
// the system refused the move); the lines stay then.
void putBack(const EncodeJob& job, const std::filesystem::path& from, const std::filesystem::path& to,
             const std::vector<Journal::Record>& lines);

// Files an "archiving" line for `file`, the very file about to take the name `to` in the Originals
// folder (an original, or its finished copy), so that a run killed before the archive is recorded
// leaves nothing there that recovery does not know. The lock and the line returned as for
// recordPlacing. Throws when the line cannot be written or the lock taken.
Journal::Record recordArchiving(const EncodeJob& job, const std::filesystem::path& file, const std::filesystem::path& to);

// Removes each file a run of the job moved into place without finishing, by the lines of its item
// written since `since`, under the rules of UnfinishedPlacings::remove in the job's journal and
// folders. Called before every run of the job (since it was added), so that a run after a kill or a
// failure writes under the same names again, and for a run that was stopped. Only the lines of the
// job's own runs, which have ended, and those of other runs that `locks` (the locks of this run of
// the program) proves gone: never a line of a run that may still be alive. Never throws.
void removeUnfinishedPlacings(const EncodeJob& job, TimePoint since, JournalLocks* locks = nullptr);
// The same for jobs that left the list, each since it was added: no run of theirs will take over
// what they left. The journals are read once each, however many jobs there are. Never throws.
void removeUnfinishedPlacings(JobsView jobs, JournalLocks* locks = nullptr);

} // namespace shrinkwell::JobJournal
