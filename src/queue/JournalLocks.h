#pragma once
// The lock beside a journal ("<journal>.lock", made when missing and never removed) that every live
// run which may move files into place by that journal holds: a start tells by it whether a line it
// finds unfinished may still be finished by a run that is alive, whatever the line's age. The
// system drops a run's lock when its process ends in any way.
#include "runtime/UniqueFd.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace shrinkwell {

// The locks of one run (a queue and the jobs it runs): each journal's lock file is opened once and
// held shared, so the run's own hold never counts as another's. Any thread.
class JournalLocks {
public:
    // Holds the lock beside `journal` from now on, for as long as this object lives; false when its
    // file cannot be opened or made. A run must not move files by a journal whose lock file it lacks.
    // On a file system without locks it holds nothing, and alone() then tells nobody alone there.
    bool hold(const std::filesystem::path& journal);
    // Whether no other live run holds the lock beside `journal` (holding it from now on, as hold()
    // does). False when that cannot be told: a lock file that cannot be made, a file system without locks.
    bool alone(const std::filesystem::path& journal);

    // The lock file of a journal: its name followed by ".lock", in the same folder.
    static std::filesystem::path fileFor(const std::filesystem::path& journal);
    // The sentence of a job that did not start because hold() failed.
    static std::string notMade(const std::filesystem::path& journal);

private:
    struct Held {
        UniqueFd file;
        bool locked = false; // false on a file system that refused the lock
    };
    // The open lock file of `journal`, locked when the file system allows; none when it cannot be
    // opened. Under mutex_.
    const Held* heldFor(const std::filesystem::path& journal);

    std::mutex mutex_;
    std::map<std::filesystem::path, Held> held_;
};

} // namespace shrinkwell
