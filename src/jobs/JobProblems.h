#pragma once
// The failures of a job that a person can do something about, told in their own words: a full disk
// (and which one), a folder we may not write, a source that is empty or damaged. Tool output with
// its internal details never reaches the user through these.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/AtomicFile.h"
#include "runtime/Disks.h"
#include "runtime/Error.h"
#include "runtime/NotPlaced.h"

namespace shrinkwell::JobProblems {

// A failure already told in the user's words; nothing about it is guessed further.
class Problem : public Error {
public:
    using Error::Error;
};

// The room on the disk that holds a path; none when it cannot be told.
using FreeSpace = std::function<std::optional<DiskRoom>(const std::filesystem::path&)>;

// The full-disk sentence for a failed job that wrote into `folders`, naming the one with least room
// (a disk that takes no new files before any other); only when the failure says a write ran out of
// space, since little room is no proof of the cause. None otherwise, or when no folder's room can be read.
std::optional<std::string> fullDisk(const std::string& failure, const std::vector<std::filesystem::path>& folders,
                                    const FreeSpace& freeSpace);

// The sentence of `failure`, a write on a disk that ran out of room (ENOSPC) told with what ran out on
// the disk of the file it names: its bytes, or its room for new files (inodes), which leaves bytes
// free. Any other failure, or a disk whose room cannot be read, as it is.
std::string withRoom(const FileError& failure, const FreeSpace& freeSpace);

// The good copy of `shownName` could not be put in the Compressed folder `folder`: the system's
// reason (what ran out on a full disk), and that the original is untouched and Retry makes it again.
// Never the names of our work files, which the user never saw.
std::string copyNotPlaced(const std::string& shownName, const std::filesystem::path& folder, const NotPlaced& failure,
                          const FreeSpace& freeSpace);

// The job journal at `journal` cannot take a line: `error` (an errno) says why. Names its disk.
std::string journalNotWritable(const std::filesystem::path& journal, int error);
// The copy of `shownName` is good, but the line that records it could not be written to the job
// journal at `journal` (`error`, an errno; EINVAL for something other than a file in its place).
// Names the journal's disk.
std::string resultNotRecorded(const std::filesystem::path& journal, const std::string& shownName, int error);
// The file the job moved to `copy` is gone, or another file took that name, before the job recorded it.
std::string copyNotInPlace(const std::filesystem::path& copy);

// None when we may create files in the folder, else the sentence saying we may not.
std::optional<std::string> unwritableFolder(const std::filesystem::path& folder);

// The sentence for a source that could not be read as a video: empty, or damaged or incomplete.
// `shownName` is the name the user knows the item by, when `file` is our exported work copy of it.
std::string unreadableSource(const std::filesystem::path& file, const std::string& shownName = {});

// The sentence for a library photo whose file could not be read as an image.
std::string unreadablePhoto(const std::string& shownName);

// The sentence with our exported work copy `workCopy` (its path or its file name) named as the user
// knows the item, `shownName`: the export's name carries a key of ours the user never saw.
std::string shownAs(std::string sentence, const std::filesystem::path& workCopy, const std::string& shownName);

// The sentence for a video whose picture size could not be read.
std::string noResolution(const std::string& shownName);

// The sentence for a local file that is gone from where it was queued.
std::string sourceGone(const std::filesystem::path& file);

// The sentence for an external tool that failed on the item `shownName`: the tool's own words
// without its internal details (memory addresses, our work paths, line breaks).
std::string toolFailed(const std::string& tool, const std::string& text, const std::string& shownName);

} // namespace shrinkwell::JobProblems
