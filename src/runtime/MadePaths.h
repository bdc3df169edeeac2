#pragma once
// The record of the work items the program makes in folders a user can reach (the output root and
// everything under it, which may be the home folder): each is noted in the program's private storage
// before it is made, and start-up removes there only what a note names. A name proves nothing about
// who made a file, so nothing in those folders is ever removed for its name alone.
#include "runtime/Dates.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

class MadePaths {
public:
    enum class Kind { file, folder };
    struct Entry;

    // A record kept in `file` (lines appended, one per item) for the items made below `folders`.
    // `run` tells this process's items from those of runs that ended: the sweep never takes the former.
    MadePaths(std::filesystem::path file, std::vector<std::filesystem::path> folders, std::string run = thisRun());

    // The record's file in a storage folder.
    static std::filesystem::path fileIn(const std::filesystem::path& storageFolder) { return storageFolder / "made-paths.jsonl"; }
    // The key of this process, fresh at each launch.
    static const std::string& thisRun();
    const std::filesystem::path& file() const { return file_; }

    // Notes `path` before it is made when it lies below one of the folders and not in the record's own
    // folder; does nothing otherwise.
    // The note is on the disk when this returns. Any thread. Throws Error with a sentence when it
    // cannot be written: an item made without a note could never be cleaned away after a kill.
    void note(const std::filesystem::path& path, Kind kind) const;

    // Where items may be removed now, each folder with what the program makes in it: an item counts
    // only in a folder where its shape is made (and goes with everything in it).
    struct Sweep {
        // Work folders and the Compressed folder: every shape of work item, directly in the folder.
        std::vector<std::filesystem::path> folders;
        // The output root: only the hidden temporaries written beside a file, directly in the folder.
        std::vector<std::filesystem::path> temporaryFolders;
        // The Originals folder: only those temporaries, in it or in any folder below it.
        std::vector<std::filesystem::path> archiveFolders;
        // Whether a job still names the item, which then stays.
        std::function<bool(const std::filesystem::path&)> keeps = {};
        Seconds minimumAge{0};
        std::stop_token stop = {};
        // When set, the only items looked at, this process's own among them: items the caller knows
        // no job uses any more. The notes of the others stay as they are.
        std::function<bool(const std::filesystem::path&)> only = {};
    };
    // Removes the noted items of runs that ended when they lie where the sweep's folders take them
    // and are still what was made: of a name the program gives such items there, no folder of the
    // program's nor one holding any, reached below the folder without passing a link or a mount, the
    // kind noted (not a link, not a file with a second name), born within a minute after a note, and
    // for a folder nothing in it born before it or its note. Only when
    // nobody holds them (TemporaryFiles::isHeld), no job names them and they are unchanged for
    // `minimumAge`. Then drops the notes of items that are gone or are not what was made. Never
    // throws; what cannot be removed now is tried again next time. The number of items removed.
    // With `only`, the items it picks whichever run made them, and nothing else.
    int sweep(const Sweep& sweep) const;

    // The record this process notes in while a Use of it lives; null when none does (tools and tests
    // that set none up note nothing).
    static std::shared_ptr<const MadePaths> current();
    // current()->note(path, kind) when there is a current record.
    static void noteMade(const std::filesystem::path& path, Kind kind);
    // Notes the file at `path` again right before the program puts a new file at that name, when the
    // name is one it gives its work items: the sweep takes only a file born soon after a note. A tool
    // that writes the name anew is noted before it starts; a move of `renamed` onto the name is noted
    // as of the birth of `renamed` too, which may be long before. A final copy's name is never noted.
    static void noteRemade(const std::filesystem::path& path, const std::filesystem::path& renamed = {});
    // The file ExifTool writes beside `file` when it rewrites it in place, and renames over it at the
    // end; a kill in between leaves it. Noted with noteRemade, it is a work item when `file` is one.
    static std::filesystem::path rewriteTemporary(const std::filesystem::path& file);

    class Use {
    public:
        explicit Use(std::shared_ptr<const MadePaths> record);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        std::shared_ptr<const MadePaths> previous_;
    };

private:
    // A note dated `noted`, in nanoseconds since the epoch.
    void note(const std::filesystem::path& path, Kind kind, std::int64_t noted) const;
    std::vector<Entry> read() const;
    void dropNotes(const std::vector<Entry>& dropped) const;

    std::filesystem::path file_;
    std::vector<std::filesystem::path> folders_;
    std::string run_;
};

} // namespace shrinkwell
