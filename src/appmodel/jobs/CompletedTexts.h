#pragma once
// The words of the Completed screen and of its sheets: the saved summary, the originals bar, the
// clear-list message, the warnings before removing jobs and the missing-copies sheet.
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"
#include "queue/EncodeQueue.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class JobList;

namespace CompletedTexts {

// "3 photos, 2 videos"; "" without completed jobs.
std::string subtitle(const JobList& completed);

// The saved summary over the queue's statistics.
struct Summary {
    std::string saved;   // "1.2 GB", "0 B" when nothing was saved
    std::string smaller; // "40% smaller"
    std::string info;    // counts and sizes
    double remainingFraction = 1; // the savings bar
};
Summary summary(const QueueManager::Statistics& stats);

// The completed jobs whose original may leave the library, in order: all of them with an empty
// selection, else only the selected ones.
std::vector<EncodeJob> deletableOriginals(JobsView completed, const std::set<std::string>& selection);
// "3 selected originals can leave the library", "1 original can leave the library".
std::string originalsBarText(std::size_t count, bool selected);
// "Move 3 Selected Originals to Recently Deleted…", "Move 1 Original to Recently Deleted…".
std::string originalsBarButton(std::size_t count, bool selected);

// The Clear List confirmation of the Completed list.
std::string clearMessage(std::int64_t savedBytes, std::size_t originalsLeft);
// The warning before removing jobs whose originals could still leave the library; "" when none of
// `removed` (the listed jobs about to leave) is such a job. Removing them ends the offer to move those
// originals.
std::string removalWarning(const std::vector<const EncodeJob*>& removed);

// The missing-copies sheet.
struct MissingCopies {
    std::string headline;
    std::string warning;     // "The copies of 3 clips are no longer in the library"
    std::string names;       // five names, then " and 2 more"
    std::string consequence;
    std::string moveWithCopy; // empty when every chosen job lacks its copy
    std::string moveAnyway;
};
MissingCopies missingCopies(std::size_t count, JobsView withoutCopy);

} // namespace CompletedTexts

// The ids of `selection` still on the list: the others must not stay selected, or a selection of
// only removed jobs would hide what can still be done with the listed ones.
std::set<std::string> prunedSelection(std::set<std::string> selection, const std::function<bool(const std::string&)>& listed);

} // namespace shrinkwell
