#pragma once
// The files runs moved into place without finishing, as the journal's "placing" and "archiving"
// lines tell them, and their removal: one rule for a job's next run, for jobs that leave the list and
// for a start-up that finds lines no listed job owns.
#include "queue/Journal.h"
#include "runtime/BeneathFolder.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::UnfinishedPlacings {

// A journal and the folders its lines may have moved files into.
struct Folders {
    std::filesystem::path journal;
    std::filesystem::path compressed;
    std::filesystem::path originals;
    auto operator<=>(const Folders&) const = default;
};

// "<device>:<inode>:<size>:<modified>" of a regular file not reached through a link, none for anything
// else: a move keeps all four, while a file put at the name since (which may reuse the inode) has its
// own size or time. What a "placing" or "archiving" line records as `placedFile`.
std::optional<std::string> identityOf(const std::filesystem::path& file);
// The same of an item found beneath a folder, which is never a link.
std::string identityOf(const BeneathFolder::Item& item);

// Whether `file` names a file directly in `folder`, by the paths as written: a copy, or a file a run
// leaves beside it in the Compressed folder, and not a file of a run's scratch folder within it.
bool directlyIn(const std::filesystem::path& folder, const std::filesystem::path& file);

// Files runs moved into place: by normal path, the identity the last "placing" line naming it recorded.
using Placed = std::map<std::string, std::optional<std::string>>;

// The lines of `item` since `since` (seconds since the epoch) in file order, as they stand: without
// the "placing" lines that a later "unplaced" line voids, and without the "unplaced" lines.
std::vector<Journal::Record> standingLines(const std::filesystem::path& journal, const std::string& item,
                                           double since);

// Adds the file a standing "placing" line moved to `placed` at its name, in place of the name it had
// (a file moved on under a later line counts at its later name only); unless the file is still at the
// name it had, as a kill, or a voiding line that could not be written, leaves a move that did not happen.
void addPlacing(Placed& placed, const Journal::Record& line);

// The copies runs of `item` moved into place since `since` (seconds since the epoch) that no
// "validated" line of the item followed yet: by each normal path a "placing" line named, the identity
// the last such line recorded; of the "placing" lines only those `picks` accepts, when given. What a
// run checks before it records its copy as validated.
Placed placedCopies(
    const std::filesystem::path& journal, const std::string& item, double since,
    const std::function<bool(const Journal::Record&)>& picks = nullptr);

// Removes each file that a "placing" or "archiving" line of the journal which `picks` accepts names,
// when no "validated" line (for an archive, no "archived" line either) of its run followed and the
// file there is still the very file that run moved. The journal is read, not trusted: only a
// copy-named file directly in the Compressed folder or a file below the Originals folder is removed,
// reached there without passing a link or "..", never a file with a second name, and never a finished
// one: named by a "validated" or "archived" line of any item, or moved into place by a run that went
// on to write its "validated" line. Never throws.
void remove(const Folders& folders, const std::function<bool(const Journal::Record&)>& picks);

} // namespace shrinkwell::UnfinishedPlacings
