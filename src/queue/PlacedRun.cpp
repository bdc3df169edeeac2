#include "queue/PlacedRun.h"

#include "archive/OutputName.h"
#include "model/jobs/JobResult.h"
#include "queue/Journal.h"
#include "queue/UnfinishedPlacings.h"
#include "runtime/BeneathFolder.h"

#include <algorithm>
#include <utility>

namespace shrinkwell {

namespace fs = std::filesystem;

namespace {

std::string normalPlacedPath(const std::string& path) { return fs::path(path).lexically_normal().string(); }

// A path no run writes: one that climbs with "..", which its normal form would hide.
bool climbs(const fs::path& path) {
    return std::any_of(path.begin(), path.end(), [](const auto& part) { return part == ".."; });
}

} // namespace

PlacedRun::PlacedRun(const fs::path& journal, const std::string& item, double since, const fs::path& compressed)
    : compressed_(compressed) {
    if (journal.empty()) return;
    UnfinishedPlacings::Placed open;
    for (const auto& r : UnfinishedPlacings::standingLines(journal, item, since)) {
        if (r.status == Journal::validated) placed_ = std::exchange(open, {});
        // A file placed and then moved on under a later line of the run (the measured route's
        // scratch copy taking the copy's name) was placed once, at its later name: its first name
        // is empty by design, not lost. Nor is a scratch encode the route set aside for a better one.
        else if (r.status == Journal::placing && r.compressedPath && !climbs(*r.compressedPath) &&
                 UnfinishedPlacings::directlyIn(compressed, *r.compressedPath))
            UnfinishedPlacings::addPlacing(open, r);
    }
}

std::optional<fs::path> PlacedRun::firstLost(const fs::path& output) const {
    const auto named = placed_.find(normalPlacedPath(output.string()));
    if (named == placed_.end() ? !JobResultFiles::isRegularFile(output.string())
                               : UnfinishedPlacings::identityOf(output) != named->second)
        return output;
    for (const auto& [path, identity] : placed_)
        if (UnfinishedPlacings::identityOf(path) != identity) return fs::path(path);
    return std::nullopt;
}

void PlacedRun::remove() const {
    const BeneathFolder copies(compressed_);
    for (const auto& [path, identity] : placed_) {
        const fs::path file(path);
        if (!OutputName::isCompressed(file.filename().string())) continue;
        BeneathFolder::Item item;
        if (copies.find(file, item) != BeneathFolder::Reach::found || !item.isFile() ||
            UnfinishedPlacings::identityOf(item) != identity)
            continue;
        BeneathFolder::remove(item);
    }
}

} // namespace shrinkwell
