#pragma once
// The lock beside a journal ("<journal>.lock", made when missing and never removed) that every live
// run which may move files into place by that journal holds: a start tells by it whether a line it
// finds unfinished may still be finished by a run that is alive, whatever the line's age. The
// system drops a run's lock when its process ends in any way. A lock file proves something only
// while it is the file its runs held: one deleted or replaced (by the user, as clutter) proves
// nothing about the lines written before, so each move's line records the lock file its run held.
#include "queue/Journal.h"
#include "runtime/Error.h"
#include "runtime/UniqueFd.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace shrinkwell {

// The locks of one run (a queue and the jobs it runs): each journal's lock file is opened once and
// held shared, so the run's own hold never counts as another's. Any thread; nothing here waits on
// what stands at the lock file's name (a named pipe there is refused, never opened for a writer).
class JournalLocks {
public:
    JournalLocks();
    ~JournalLocks();
    JournalLocks(const JournalLocks&) = delete;
    JournalLocks& operator=(const JournalLocks&) = delete;

    // Holds the lock beside `journal` from now on, for as long as this object lives, taking it anew
    // when the file at its name is no longer the one held (deleted, or replaced). None when held;
    // else the sentence of a job that may not start: something other than a file at the name (told
    // as what it is), a full disk (the journal's own sentence for it), or a file that cannot be
    // made. A run must not move files by a journal whose lock it lacks. On a file system without
    // locks it holds nothing, and alone() then proves nothing.
    std::optional<std::string> hold(const std::filesystem::path& journal);

    // What the lock beside a journal proves when no other live run holds it: the runs that wrote
    // its lines while holding this very file are all gone.
    struct Alone {
        std::string file;   // the identity of the lock file held now (lockIdentity)
        double bornAt = 0;  // when it was made, seconds since the epoch
        // Whether the run that wrote `line` is gone: its line names this lock file; a line of an
        // earlier version, which names none, only when this file was made well before it.
        bool proves(const Journal::Record& line) const;
    };
    // Whether no other live run holds the lock beside `journal` (holding it from now on, as hold()
    // does, on the file at its name now). None when another does, or that cannot be told: no lock
    // file can be held there, or the file system has no locks.
    std::optional<Alone> alone(const std::filesystem::path& journal);

    // What a run moves into place by a journal: its copy into Compressed, or an original into Originals.
    enum class Move { copy, original };
    // A move that may not go on: the run held the journal's lock and can hold none now. Its sentence
    // names the lock file, what stays where, and what to do.
    class MoveRefused : public Error {
    public:
        using Error::Error;
    };
    // Before a run moves a file by `journal`: each run of this process that has held the journal's
    // lock takes it again when the file at its name is no longer the one it holds, and the identity
    // of the file held is returned for the move's line; none when no run of this process held it.
    // Throws MoveRefused when a run that held it cannot hold it now.
    static std::optional<std::string> heldForMove(const std::filesystem::path& journal, Move move);

    // The lock file of a journal: its name followed by ".lock", in the same folder.
    static std::filesystem::path fileFor(const std::filesystem::path& journal);
    // "<device>:<inode>:<birth>" of the regular file at `lockFile`, not through a link (the change
    // time stands for the birth where the file system keeps none); none for anything else.
    static std::optional<std::string> lockIdentity(const std::filesystem::path& lockFile);

private:
    // Why the lock file cannot be held: the error of its making, and what stands at its name (its
    // mode; 0 when nothing or unknown).
    struct Refusal {
        int error = 0;
        unsigned mode = 0;
    };
    struct Held {
        UniqueFd file;
        std::string identity;
        double bornAt = 0;
        bool locked = false; // false on a file system that refused the lock
    };
    // The lock file of `journal` held now, opened (and taken anew once another file at its name can
    // be held; till then the one held stays held) without waiting on anything; otherwise why not.
    // Under mutex_.
    const Held* heldFor(const std::filesystem::path& journal, Refusal* refusal);

    std::mutex mutex_;
    std::map<std::filesystem::path, Held> held_;
};

} // namespace shrinkwell
