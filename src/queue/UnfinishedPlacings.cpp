/*
 * Works out from the journal which files runs moved into place, and removes those of unfinished
 * moves. A file is recognised by a string of device, inode, size and modification time, built
 * alike from a path and from an item found beneath a folder, so either can be compared with what a
 * line recorded. placedCopies folds the standing lines into a map through addPlacing, while remove
 * starts from the journal's own list of unfinished moves.
 */
#include "queue/UnfinishedPlacings.h"

#include "archive/OutputName.h"
#include "runtime/BeneathFolder.h"
#include "runtime/Paths.h"

#include <algorithm>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace shrinkwell::UnfinishedPlacings {

namespace fs = std::filesystem;

namespace {

std::string identity(dev_t device, ino_t inode, off_t size, std::int64_t seconds, std::int64_t nanoseconds) {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + std::to_string(size) + ":" +
           std::to_string(seconds) + "." + std::to_string(nanoseconds);
}

// The empty part adds a closing slash, so "/a/b", "/a/b/" and "/a/x/../b" all become "/a/b/" and
// compare equal.
fs::path folderOf(const fs::path& folder) { return (folder / "").lexically_normal(); }

} // namespace

std::string identityOf(const BeneathFolder::Item& item) {
    const auto& i = item.info;
    // makedev joins the two halves into the form st_dev has, so both identityOf functions give the
    // same text for the same file.
    return identity(makedev(i.stx_dev_major, i.stx_dev_minor), i.stx_ino, i.stx_size, i.stx_mtime.tv_sec,
                    i.stx_mtime.tv_nsec);
}

bool directlyIn(const fs::path& folder, const fs::path& file) {
    return folderOf(file.parent_path()) == folderOf(folder);
}

std::optional<std::string> identityOf(const fs::path& file) {
    struct stat info{};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return identity(info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

std::vector<Journal::Record> standingLines(const fs::path& journal, const std::string& item, double since) {
    std::vector<Journal::Record> lines;
    for (auto& r : Journal(journal).linesOf(item)) {
        // The time bound applies to the lines kept; an "unplaced" line is heeded whatever its
        // time.
        if (r.status != Journal::unplaced) {
            if (r.timestamp >= since) lines.push_back(std::move(r));
            continue;
        }
        const auto voided = std::find_if(lines.rbegin(), lines.rend(),
                                         [&](const Journal::Record& move) { return Journal::voids(r, move); });
        // The base of a reverse iterator lies one past its element, so the step forward is needed
        // to erase the match itself: for index 1 of three, voided.base() is index 2 and the next
        // one's base is index 1.
        if (voided != lines.rend()) lines.erase(std::next(voided).base());
    }
    return lines;
}

void addPlacing(Placed& placed, const Journal::Record& line) {
    if (line.placedFrom) {
        // Without the first test, a missing file and an unrecorded identity would both be none and
        // count as equal.
        if (line.placedFile && identityOf(*line.placedFrom) == line.placedFile) return;
        placed.erase(fs::path(*line.placedFrom).lexically_normal().string());
    }
    // The line must have a compressedPath; placedCopies checks that before it calls.
    placed[fs::path(*line.compressedPath).lexically_normal().string()] = line.placedFile;
}

Placed placedCopies(const fs::path& journal, const std::string& item, double since,
                    const std::function<bool(const Journal::Record&)>& picks) {
    Placed placed;
    for (const auto& r : standingLines(journal, item, since)) {
        // Comes before the filter, so a validated line clears the map even when picks would refuse
        // it.
        if (r.status == Journal::validated) placed.clear();
        if (r.status != Journal::placing || !r.compressedPath || (picks && !picks(r))) continue;
        addPlacing(placed, r);
    }
    return placed;
}

void remove(const Folders& folders, const std::function<bool(const Journal::Record&)>& picks) {
    // A journal of finished jobs leaves no move unfinished, and then nothing more is read.
    const auto moves = Journal(folders.journal).unfinishedMoves();
    if (moves.empty()) return;
    const BeneathFolder copies(folders.compressed), archives(folders.originals);
    for (const auto& [line, pathFinished] : moves) {
        if (pathFinished || !picks(line)) continue;
        const fs::path named(*Journal::movedPath(line));
        const fs::path placed = named.lexically_normal();
        // Only a copy's name directly in the Compressed folder, or a file below the Originals
        // folder, reached there without passing a link, and only the file that run moved: anything
        // put there since stays.
        const bool isCopy = line.status == Journal::placing;
        const bool ours = isCopy ? directlyIn(folders.compressed, placed) &&
                                       OutputName::isCompressed(placed.filename().string())
                                 : Paths::isInside(placed, folders.originals);
        // Tested on the path as written, since normalising has already folded ".." away in
        // `placed`.
        const bool climbs = std::any_of(named.begin(), named.end(), [](const auto& part) { return part == ".."; });
        if (!ours || climbs) continue;
        BeneathFolder::Item item;
        // A line without a recorded identity equals no file, so its file stays.
        if ((isCopy ? copies : archives).find(placed, item) != BeneathFolder::Reach::found || !item.isFile() ||
            identityOf(item) != line.placedFile)
            continue;
        BeneathFolder::remove(item);
    }
}

} // namespace shrinkwell::UnfinishedPlacings
