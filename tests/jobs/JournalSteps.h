#pragma once
// The steps a job filed in its journal, as the road tests compare them.
#include "queue/Journal.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace shrinkwell::test {

// Whether a line is one a job files before each move into place, for recovery after a kill, or
// one that voids such a line when its move did not happen.
inline bool isMoveRecord(const Journal::Record& r) {
    return r.status == Journal::placing || r.status == Journal::archiving || r.status == Journal::unplaced;
}

// The journal's lines without the "placing", "archiving" and "unplaced" lines, which are records for recovery
// (the job frame's tests and one road test each cover those), not steps of their own.
inline std::vector<Journal::Record> journalSteps(const std::filesystem::path& journal) {
    auto lines = JournalCache::shared().records(journal);
    std::erase_if(lines, isMoveRecord);
    return lines;
}

} // namespace shrinkwell::test
