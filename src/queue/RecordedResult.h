#pragma once
// What the journal, the program's own record, vouches for of a finished job's result before its
// original may leave the library. The queue file only says what a job claims: a damaged or made-up
// one can give a job another item's copy and archive. The journal says what happened to the very
// item: whether its copy was imported and verified, and which files went into Originals for it.
#include "model/jobs/EncodeJob.h"
#include "queue/Journal.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::RecordedResult {

// Why the job's original may not leave the library by `lines`, the journal's lines about the job's
// item (its source's journal key) in file order: none when they hold a verified import of the job's
// imported copy and, with originals kept, an "archived" or "validated" line naming each file the job
// lists, each still the size its "archiving" line recorded. Otherwise a sentence for the user that
// says nothing was moved and what to do. Reads the archive's files on disk; any thread.
std::optional<std::string> refusal(const EncodeJob& job, const std::vector<Journal::Record>& lines);
// The same with the item's lines read back from `ownJournal`, the journal the program keeps now: a
// job whose stored record names another journal is refused, as its journal is one no run of this
// program may have written (the output folder changed since, or the queue file says so).
std::optional<std::string> refusal(const EncodeJob& job, const std::filesystem::path& ownJournal);

} // namespace shrinkwell::RecordedResult
