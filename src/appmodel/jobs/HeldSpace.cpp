#include "appmodel/jobs/HeldSpace.h"

#include "model/media/Format.h"
#include "queue/CountedResults.h"
#include "runtime/Text.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_set>

namespace shrinkwell {

namespace {

// The library keeps what it moved to Recently Deleted this long before the space is freed.
constexpr auto recentlyDeletedKeeps = std::chrono::hours(24 * 30);
// Folders of local originals that Show in File Manager opens at most.
constexpr std::size_t revealedFolders = 5;

} // namespace

HeldSpace HeldSpace::of(const std::vector<EncodeJob>& jobs, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now) {
    return ofCounted(jobs, countedResults(jobs), recentlyDeletedSince, now);
}

HeldSpace HeldSpace::ofCounted(const std::vector<EncodeJob>& jobs, const std::vector<const EncodeJob*>& counted,
                               const std::map<std::string, TimePoint>& recentlyDeletedSince, TimePoint now) {
    HeldSpace held;
    std::set<std::string> copies; // each file in Compressed once, whichever records name it
    // Library originals some job moved out: an earlier run of an item compressed again may have moved it.
    std::set<std::string> movedOut;
    for (const EncodeJob& job : jobs)
        if (const std::string* identifier = job.source.identifier(); identifier && job.result.originalDeletedAt)
            movedOut.insert(*identifier);
    std::set<std::filesystem::path> folders;
    for (const EncodeJob* job : counted) {
        const std::int64_t original = job->result.sourceSize.value_or(job->snapshot.sizeBytes);
        if (job->result.originalPath) held.inOriginals += original;
        if (job->result.outputPath) copies.insert(*job->result.outputPath);
        // An imported copy is the one the totals count; its file in Compressed is a second copy.
        if (job->result.outputPath && job->result.importedAssetIdentifier) held.inCompressed += job->result.outputSize.value_or(0);
        if (const std::string* path = job->source.path()) {
            held.inLocalFolders += original;
            const auto folder = std::filesystem::path(*path).parent_path();
            if (folders.size() < revealedFolders) folders.insert(folder);
            if (folders.contains(folder)) held.localOriginals.push_back(*path);
            continue;
        }
        // The library, not the job's record, says whether the original still waits there: a record
        // cannot tell that Recently Deleted was emptied, here or by another program.
        const std::string* identifier = job->source.identifier();
        const auto trashed = identifier ? recentlyDeletedSince.find(*identifier) : recentlyDeletedSince.end();
        if (trashed == recentlyDeletedSince.end()) {
            // Never moved out, so still beside its copy; moved and gone from Recently Deleted, it is freed.
            if (identifier && !movedOut.contains(*identifier)) held.inLibrary += original;
            continue;
        }
        const TimePoint until = trashed->second + recentlyDeletedKeeps;
        if (until <= now) continue; // purged the next time the library opens
        held.inRecentlyDeleted += original;
        held.recentlyDeletedUntil = std::max(held.recentlyDeletedUntil.value_or(until), until);
    }
    // Copies of earlier runs, replaced in the totals by a later run of the same original, stay on disk.
    for (const EncodeJob& job : jobs)
        if (job.run.status == JobStatus::completed && job.result.outputPath && copies.insert(*job.result.outputPath).second)
            held.inCompressed += job.result.outputSize.value_or(0);
    return held;
}

std::string HeldSpace::text() const {
    std::vector<std::string> parts;
    if (inOriginals >= 1) parts.push_back(Format::byteCount(inOriginals) + " kept in Originals");
    if (inCompressed >= 1) parts.push_back(Format::byteCount(inCompressed) + " of copies kept in Compressed");
    if (inLibrary >= 1) parts.push_back(Format::byteCount(inLibrary) + " of originals still in the library");
    if (inRecentlyDeleted >= 1)
        parts.push_back(Format::byteCount(inRecentlyDeleted) + " in Recently Deleted until " + Format::date(recentlyDeletedUntil));
    if (inLocalFolders >= 1) parts.push_back(Format::byteCount(inLocalFolders) + " of local originals still in their folders");
    return joined(parts, " \u00b7 ");
}

std::string HeldSpace::copiesAlreadyKeptText() const {
    const std::string amount = inCompressed >= 1 ? " (" + Format::byteCount(inCompressed) + ")" : "";
    return "Copies already here" + amount + " stay until you remove them.";
}

} // namespace shrinkwell
