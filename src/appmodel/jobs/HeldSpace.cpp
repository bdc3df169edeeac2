#include "appmodel/jobs/HeldSpace.h"

#include "model/media/Format.h"
#include "runtime/Text.h"

#include <algorithm>

namespace shrinkwell {

namespace {

// The library keeps what it moved to Recently Deleted this long before the space is freed.
constexpr auto recentlyDeletedKeeps = std::chrono::hours(24 * 30);
// Folders of local originals that Show in File Manager opens at most.
constexpr std::size_t revealedFolders = 5;

} // namespace

HeldSpace HeldSpace::of(JobsView jobs, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now) {
    return of(CountedTotals::of(jobs), recentlyDeletedSince, now);
}

HeldSpace HeldSpace::of(const CountedTotals& counted, const std::map<std::string, TimePoint>& recentlyDeletedSince,
                        TimePoint now) {
    HeldSpace held{.inOriginals = counted.inOriginals(),
                   .inCompressed = counted.inCompressed(),
                   .inLibrary = counted.inLibrary(),
                   .inLocalFolders = counted.inLocalFolders(),
                   .localOriginals = counted.localOriginals(revealedFolders)};
    // The library, not the jobs' records, says whether an original still waits there: a record
    // cannot tell that Recently Deleted was emptied, here or by another program.
    for (const auto& [identifier, since] : recentlyDeletedSince) {
        const auto original = counted.libraryOriginal(identifier);
        if (!original) continue;
        if (!original->movedOut) held.inLibrary -= original->bytes; // in Recently Deleted, not beside its copy
        const TimePoint until = since + recentlyDeletedKeeps;
        if (until <= now) continue; // purged the next time the library opens
        held.inRecentlyDeleted += original->bytes;
        held.recentlyDeletedUntil = std::max(held.recentlyDeletedUntil.value_or(until), until);
    }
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
