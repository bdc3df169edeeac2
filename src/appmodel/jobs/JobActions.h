#pragma once
// The context menu of every job list for a selection of jobs: which actions appear, in which
// groups, and what each one does. The menu is data (a command and the ids or paths it acts on), so
// the lists only show it and hand a chosen action to perform().
#include "model/jobs/EncodeJob.h"
#include "model/jobs/JobsView.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace shrinkwell {

class QueueManager;

struct JobAction {
    enum class Command {
        none, // a divider
        cancel,
        retry,
        compressAgain,
        moveToTop,
        moveToBottom,
        copyTitles,
        moveOriginals,
        previewResult,
        showResults,
        openResults,
        showSource,
        remove,
    };
    int id = 0; // menu order; dividers numbered after the last action
    std::string title;
    bool isDivider = false;
    bool isDestructive = false;
    bool isDisabled = false;
    Command command = Command::none;
    std::set<std::string> ids;       // the jobs the command acts on
    std::vector<std::string> paths;  // result files (show, open) or the source file (show source)
    std::string previewJob;          // the job whose result "Preview Result" shows

    bool operator==(const JobAction&) const = default;
};

namespace JobActions {

// What the actions reach beyond the queue; each is optional where the screen offers no such thing.
struct Services {
    QueueManager* queue = nullptr;
    std::function<void(const std::set<std::string>&)> copyFieldsAgain;
    // Given only on the Completed screen: the menu then offers to move originals.
    std::function<void(const std::set<std::string>&)> moveOriginals;
    std::function<void(const EncodeJob&)> preview;
    std::function<void(const std::vector<std::string>&)> showFiles; // file manager, one request per folder
    std::function<void(const std::vector<std::string>&)> openFiles; // default applications
    // A regular file on disk (the result-as-a-file rule); replaced in tests.
    std::function<bool(const std::string&)> isRegularFile = JobResultFiles::isRegularFile;
};

// The menu for the selected ids over the queue's list `jobs`; empty when no id names a job.
std::vector<JobAction> list(const std::set<std::string>& ids, JobsView jobs,
                            bool offersMoveOriginals, const std::function<bool(const std::string&)>& isRegularFile =
                                                          JobResultFiles::isRegularFile);
// Carries out a chosen action.
void perform(const JobAction& action, JobsView jobs, const Services& services);

// "Move Original to Recently Deleted…" or "Move 3 Originals to Recently Deleted…".
std::string moveOriginalsTitle(std::size_t count);

} // namespace JobActions

} // namespace shrinkwell
