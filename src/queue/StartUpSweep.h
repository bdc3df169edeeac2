#pragma once
// What a start-up removes after a kill: only inside the folders the program owns now; in the private
// work folder the names that carry a run key of ours, in the folders a user can reach only what the
// record of made paths names and what the journal tells that a run of an item no listed job names
// moved into place without finishing; never a finished copy, a source or an archived original.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "model/settings/JobOptions.h"
#include "queue/JournalLocks.h"
#include "runtime/Dates.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

// A queue file is untrusted input: the paths it names never decide which folder is cleaned, they
// only keep our own names that a job still uses.
struct StartUpSweep {
    // The folders the program works in now: the private work folder first, then the output root's
    // Temp, which the user may share.
    std::vector<std::filesystem::path> workRoots;
    // The folders the program writes into now: the output root, its Compressed and Originals.
    std::vector<std::filesystem::path> outputFolders;
    // The Compressed and Originals folders and the journal the settings name now: only that journal
    // is read for unfinished moves that no listed job owns, and only these two folders are looked
    // at. None: no journal is read.
    std::optional<JobFolders> settingsFolders;
    Seconds leftoverAge;
    // The exported originals `run` found too young to judge and no job named, shared by the copies
    // of this sweep: the aged pass looks only at these, so an export a job of this run writes later
    // is never taken.
    std::shared_ptr<std::vector<std::filesystem::path>> youngExports = std::make_shared<std::vector<std::filesystem::path>>();
    // The locks of the run this sweep belongs to: a line of the settings' journal is acted on only
    // while no other live run holds that journal's lock. None: no line is acted on.
    std::shared_ptr<JournalLocks> journalLocks;

    // Removes the partial copy a job left running by a crash when it lies directly in an output
    // folder and the record of made paths names it, and says in the log why anything else the job
    // names stays. A finished copy stays: copies are written under partial names, so a final name is
    // never a leftover.
    void removeUnfinishedOutput(const EncodeJob& job) const;

    // What the list read at start holds, which the sweep leaves to its jobs.
    struct Listed {
        // The paths the jobs name inside the owned folders: work folders, partial copies, sources and
        // archived originals; for a path in a work root that a job's failure or warning mentions (an
        // export kept when its original could not be saved), the text from that path on, so a
        // leftover whose path begins it stays.
        std::set<std::string> paths;
        // The journal keys of the jobs' items: a job takes over what earlier runs of its item left.
        std::set<std::string> items;
        // A journal line written since is of a job this process runs, which may not be listed yet.
        TimePoint readAt;
    };
    // Any thread; in proportion to the list, so the loader works it out from the list it read.
    Listed listed(JobsView jobs) const;

    // The work folders of ours in the private work folder, listed before any job of this process
    // runs: only these may go there, so a job started while the sweep runs keeps its own. Main
    // thread; reads only the names in that folder.
    std::vector<std::filesystem::path> workFoldersNow() const;

    // On a worker: the listed work folders no job names or holds, the temporaries and scratch folders
    // a kill left in the private work folder, the originals an earlier version exported directly into
    // it that no job names and that are unchanged for `leftoverAge`, and in the output folders and
    // the output root's Temp the items the record of made paths (MadePaths::current) names that
    // earlier runs left, no job names or holds and are unchanged for `leftoverAge`, and the files
    // that runs of an item no listed job names moved into the settings' folders without finishing
    // (UnfinishedPlacings), as journal lines at least `leftoverAge` old tell while no other live run
    // holds the journal's lock, and only lines whose run held the lock file at its name now
    // (JournalLocks::Alone::proves): a job cleared from the list leaves them to nobody once a kill
    // came before their removal. Ends early when stopped.
    void run(const std::vector<std::filesystem::path>& workFolders, const Listed& listed,
             const std::stop_token& stop) const;

    // On the same worker, after `run`: a relaunch soon after a kill finds that run's scratch folders
    // too young to judge, so the temporaries, scratch folders, made paths and unfinished moves still
    // left, and the exports `run` found too young, go once `leftoverAge` has passed, unless a job
    // holds, names or changed them. Returns at once when stopped.
    void runAgainOnceAged(const Listed& listed, const std::stop_token& stop) const;

    // "export-<UUID>", "camera-<UUID>", "originals-<UUID>", "edit-<key>-<UUID>": the work folders
    // jobs make in a work root.
    static bool isJobWorkFolderName(std::string_view name);
    // What earlier versions made directly in a work root, with no run key in the name, so counted as
    // ours in the private work folder only: "edit-<8 hex>-<6 hex>" folders, and originals exported
    // as "<stem>__<8 lower-case hex>.<extension>" (the stem may be cut to nothing).
    static bool isOlderWorkFolderName(std::string_view name);
    static bool isOlderExportName(std::string_view name);

private:
    std::filesystem::path privateWorkRoot() const;
    bool isOwnedWorkRoot(const std::filesystem::path& folder) const;
    bool liesInOutputFolder(const std::filesystem::path& file) const;
    // Unlocked temporaries and scratch folders older than `leftoverAge` in the private work folder.
    void removeAgedTemporaries(const std::stop_token& stop) const;
    void removeMadePaths(const std::set<std::string>& named, const std::stop_token& stop) const;
    void removeUnownedPlacings(const Listed& listed) const;
    // Removes `file` when it is a regular file unchanged for `leftoverAge`; whether it is too young.
    bool removeExportIfAged(const std::filesystem::path& file) const;
};

} // namespace shrinkwell
