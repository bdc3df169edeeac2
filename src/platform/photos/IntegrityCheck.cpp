/*
 * Compares the library's rows with its files in both directions and gathers each mismatch as one
 * line. The resource rows come first, because the paths they name form the set against which the
 * walk over files/ and remote/ then decides what is stray. Thumbnails are matched by name against
 * the asset uuids, since no row records their path.
 */
#include "platform/photos/IntegrityCheck.h"

#include "platform/photos/SqliteDatabase.h"

#include <set>

namespace fs = std::filesystem;

namespace shrinkwell::photos {

std::vector<std::string> IntegrityCheck::problems() {
    std::vector<std::string> problems;
    {
        Statement s = db_.prepare("PRAGMA integrity_check");
        while (s.step())
            if (s.text(0) != "ok") problems.push_back("database: " + s.text(0));
        Statement f = db_.prepare("PRAGMA foreign_key_check");
        while (f.step()) problems.push_back("dangling row in " + f.text(0));
    }
    std::set<fs::path> known;
    Statement s = db_.prepare("SELECT local_path, remote_path, size FROM resource");
    while (s.step()) {
        for (int column : {0, 1}) {
            // A resource may have a copy in one tier alone; the other path is then NULL. Where
            // both exist, both are held to the one recorded size.
            if (s.isNull(column)) continue;
            const fs::path file = folder_ / s.text(column);
            known.insert(file);
            // The error code turns an unreadable file into a problem line, so the check goes on to
            // the next row instead of throwing.
            std::error_code ec;
            auto size = fs::file_size(file, ec);
            if (ec) problems.push_back("missing file " + file.string());
            else if (!s.isNull(2) && std::int64_t(size) != s.integer(2)) problems.push_back("wrong size " + file.string());
        }
    }
    for (const char* tier : {"files", "remote"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder_ / tier, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file() && !known.count(it->path())) problems.push_back("stray file " + it->path().string());
    }
    std::set<std::string> assets;
    for (Statement a = db_.prepare("SELECT uuid FROM asset"); a.step();) assets.insert(a.text(0));
    std::error_code ec;
    for (fs::directory_iterator it(folder_ / "thumbnails", ec), end; !ec && it != end; it.increment(ec))
        if (!assets.count(it->path().stem().string())) problems.push_back("stray file " + it->path().string());
    return problems;
}

} // namespace shrinkwell::photos
