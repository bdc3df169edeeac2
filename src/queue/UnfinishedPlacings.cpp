#include "queue/UnfinishedPlacings.h"

#include "archive/OutputName.h"
#include "runtime/BeneathFolder.h"
#include "runtime/Paths.h"

#include <algorithm>
#include <map>
#include <ranges>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace shrinkwell::UnfinishedPlacings {

namespace fs = std::filesystem;

namespace {

std::string identity(dev_t device, ino_t inode, off_t size, std::int64_t seconds, std::int64_t nanoseconds) {
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + std::to_string(size) + ":" +
           std::to_string(seconds) + "." + std::to_string(nanoseconds);
}

std::string identityOf(const BeneathFolder::Item& item) {
    const auto& i = item.info;
    return identity(makedev(i.stx_dev_major, i.stx_dev_minor), i.stx_ino, i.stx_size, i.stx_mtime.tv_sec,
                    i.stx_mtime.tv_nsec);
}

std::string normalText(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// The file a "placing" or "archiving" line is about; none for any other line.
const std::optional<std::string>& movedPath(const Journal::Record& r) {
    static const std::optional<std::string> none;
    if (!r.placedFile) return none;
    if (r.status == Journal::placing) return r.compressedPath;
    return r.status == Journal::archiving ? r.originalPath : none;
}

// Whether `line` finishes a move of its item before it: a "validated" line every move, an "archived"
// line the archives.
bool finishes(const Journal::Record& line, bool archive) {
    return line.status == Journal::validated || (archive && line.status == Journal::archived);
}

// Every finished copy and archive of any job: each path a "validated" or "archived" line names, and
// each file a run moved into place before its item's "validated" line (named in it or not, like a
// Live Photo's second file) or, for an archive, before its "archived" line.
std::set<std::string> finishedPaths(const fs::path& journal) {
    std::set<std::string> finished;
    std::map<std::string, std::vector<std::pair<bool, std::string>>> moving; // item: (is an archive, path)
    const auto add = [&](const std::optional<std::string>& path) {
        if (path) finished.insert(normalText(*path));
    };
    JournalCache::shared().visit(journal, [&](const Journal::Record& r) {
        if (const auto& path = movedPath(r)) {
            moving[r.assetIdentifier].emplace_back(r.status == Journal::archiving, normalText(*path));
            return;
        }
        if (r.status != Journal::validated && r.status != Journal::archived) return;
        add(r.compressedPath);
        add(r.originalPath);
        for (const auto& path : r.originalPaths.value_or(std::vector<std::string>{})) add(path);
        auto& moved = moving[r.assetIdentifier];
        std::erase_if(moved, [&](const auto& file) {
            if (!finishes(r, file.first)) return false;
            finished.insert(file.second);
            return true;
        });
    });
    return finished;
}

fs::path folderOf(const fs::path& folder) { return (folder / "").lexically_normal(); }

} // namespace

std::optional<std::string> identityOf(const fs::path& file) {
    struct stat info{};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return identity(info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

std::map<std::string, std::optional<std::string>> placedCopies(const fs::path& journal, const std::string& item,
                                                               double since) {
    std::map<std::string, std::optional<std::string>> placed;
    JournalCache::shared().visit(journal, [&](const Journal::Record& r) {
        if (r.assetIdentifier != item || r.timestamp < since) return;
        if (r.status == Journal::validated) placed.clear();
        else if (r.status == Journal::placing && r.compressedPath) placed[normalText(*r.compressedPath)] = r.placedFile;
    });
    return placed;
}

void remove(const Folders& folders, const std::function<bool(const Journal::Record&)>& picks) {
    // The picked moves of each item that no "validated" line of the item (for an archive, no
    // "archived" line either) followed. A journal of finished jobs leaves none, and then nothing
    // more is read.
    std::map<std::string, std::vector<Journal::Record>> open;
    JournalCache::shared().visit(folders.journal, [&](const Journal::Record& r) {
        if (movedPath(r)) {
            if (picks(r)) open[r.assetIdentifier].push_back(r);
            return;
        }
        if (r.status != Journal::validated && r.status != Journal::archived) return;
        if (const auto item = open.find(r.assetIdentifier); item != open.end())
            std::erase_if(item->second, [&](const Journal::Record& move) { return finishes(r, move.status == Journal::archiving); });
    });
    std::erase_if(open, [](const auto& item) { return item.second.empty(); });
    if (open.empty()) return;
    const auto finished = finishedPaths(folders.journal);
    const auto compressed = folderOf(folders.compressed);
    const BeneathFolder copies(folders.compressed), archives(folders.originals);
    for (const auto& line : open | std::views::values | std::views::join) {
        const fs::path named(*movedPath(line));
        const fs::path placed = named.lexically_normal();
        // Only a copy's name directly in the Compressed folder, or a file below the Originals
        // folder, reached there without passing a link, and only the file that run moved: anything
        // put there since stays.
        const bool isCopy = line.status == Journal::placing;
        const bool ours = isCopy ? folderOf(placed.parent_path()) == compressed &&
                                       OutputName::isCompressed(placed.filename().string())
                                 : Paths::isInside(placed, folders.originals);
        const bool climbs = std::any_of(named.begin(), named.end(), [](const auto& part) { return part == ".."; });
        if (!ours || climbs || finished.contains(normalText(placed.string()))) continue;
        BeneathFolder::Item item;
        if ((isCopy ? copies : archives).find(placed, item) != BeneathFolder::Reach::found || !item.isFile() ||
            identityOf(item) != line.placedFile)
            continue;
        BeneathFolder::remove(item);
    }
}

} // namespace shrinkwell::UnfinishedPlacings
