#pragma once
// The steps a job filed in its journal, as the road tests compare them.
#include "queue/Journal.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace shrinkwell::test {

// The journal's lines without the "placing" lines, which a job files before each move into place
// for recovery after a kill (the job frame's tests cover those), not as steps of its own.
inline std::vector<Journal::Record> journalSteps(const std::filesystem::path& journal) {
    auto lines = JournalCache::shared().records(journal);
    std::erase_if(lines, [](const Journal::Record& r) { return r.status == Journal::placing; });
    return lines;
}

} // namespace shrinkwell::test
