#pragma once
// The loader's check that no job's result names another item's imported copy. A copy in the library
// is made for one item only, so two items' jobs that name one copy cannot both be true: a damage or a
// hand-made file gave one of them the other's result, and nothing in the file tells which.
#include "queue/OrderedJobs.h"

#include <cstddef>
#include <vector>

namespace shrinkwell::ClaimedCopies {

// Why such jobs do not load, for the sentence that tells where they were kept.
inline constexpr const char* reason = "its result names the imported copy of another item's job";

// The places (ascending) of the jobs whose imported copy a job of another item names too.
std::vector<std::size_t> sharedWithOtherItems(JobsView jobs);

} // namespace shrinkwell::ClaimedCopies
