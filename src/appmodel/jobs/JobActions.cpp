/*
 * Builds the context menu as a flat list of entries and carries out the chosen one. list() turns
 * the ids into jobs, fills four groups (queue, originals, results, removal), then joins them with
 * dividers and numbers the entries. Each entry takes its ids or paths along when the menu is
 * built, so perform() only switches on its command; previewing alone looks its job up again.
 */
#include "appmodel/jobs/JobActions.h"

#include "appmodel/jobs/JobFooter.h"
#include "queue/EncodeQueue.h"

#include <algorithm>

namespace shrinkwell {

namespace JobActions {

namespace {

using Command = JobAction::Command;

JobAction action(std::string title, Command command, std::set<std::string> ids = {}) {
    JobAction made;
    made.title = std::move(title);
    made.command = command;
    made.ids = std::move(ids);
    return made;
}

// `keep` is a plain function pointer, so a lambda passed here must capture nothing.
std::set<std::string> idsWhere(const std::vector<const EncodeJob*>& jobs, bool (*keep)(const EncodeJob&)) {
    std::set<std::string> ids;
    for (const auto* job : jobs)
        if (keep(*job)) ids.insert(job->id);
    return ids;
}

// The result files of the completed jobs: set, not overwritten by a later run, and on disk.
std::vector<std::string> resultFiles(const std::vector<const EncodeJob*>& selected, JobsView all,
                                     const std::function<bool(const std::string&)>& isRegularFile) {
    std::vector<std::string> paths;
    for (const auto* job : selected) {
        const auto& output = job->result.outputPath;
        if (job->run.status != JobStatus::completed || !output) continue;
        // Asked against the whole list, since the later run that wrote the same path may not be
        // selected.
        if (job->laterOutputs(all).count(*output)) continue;
        if (isRegularFile(*output)) paths.push_back(*output);
    }
    return paths;
}

} // namespace

std::string moveOriginalsTitle(std::size_t count) {
    if (count == 1) return "Move Original to Recently Deleted\u2026";
    return "Move " + std::to_string(count) + " Originals to Recently Deleted\u2026";
}

std::vector<JobAction> list(const std::set<std::string>& ids, JobsView jobs,
                            bool offersMoveOriginals, const std::function<bool(const std::string&)>& isRegularFile) {
    // Follows the order of `jobs`, not of clicks. The pointers lead into that list and must not
    // outlive it.
    std::vector<const EncodeJob*> selected;
    for (const auto& job : jobs)
        if (ids.count(job.id)) selected.push_back(&job);
    // Ids whose jobs have left the list give no menu. Past this line selected.front() exists.
    if (selected.empty()) return {};
    auto any = [&](auto test) { return std::any_of(selected.begin(), selected.end(), [&](const EncodeJob* j) { return test(*j); }); };
    auto is = [](JobStatus status) { return [status](const EncodeJob& job) { return job.run.status == status; }; };

    std::vector<std::vector<JobAction>> groups(4);
    auto& queue = groups[0];
    // Cancel, the two moves and the title copy carry the whole selection; Retry and Compress Again
    // only the jobs they fit. With one pending and one completed job selected, Cancel carries both
    // ids, Compress Again one.
    if (any(is(JobStatus::pending)) || any(is(JobStatus::running))) queue.push_back(action("Cancel", Command::cancel, ids));
    if (any(JobFooter::isRetryable)) queue.push_back(action("Retry", Command::retry, idsWhere(selected, JobFooter::isRetryable)));
    auto completed = [](const EncodeJob& j) { return j.run.status == JobStatus::completed; };
    if (any(completed)) queue.push_back(action("Compress Again", Command::compressAgain, idsWhere(selected, completed)));
    if (any(is(JobStatus::pending))) {
        queue.push_back(action("Move to Top", Command::moveToTop, ids));
        queue.push_back(action("Move to Bottom", Command::moveToBottom, ids));
    }
    if (any(JobFooter::needsTitlesAgain)) queue.push_back(action("Copy Titles and Captions Again", Command::copyTitles, ids));

    if (offersMoveOriginals) {
        // The title counts the eligible jobs, not the selected ones: 5 selected with 3 eligible
        // reads "Move 3 Originals".
        const auto eligible = idsWhere(selected, [](const EncodeJob& j) { return j.canDeleteOriginal(); });
        if (!eligible.empty())
            groups[1].push_back(action(moveOriginalsTitle(eligible.size()), Command::moveOriginals, eligible));
    }

    auto& result = groups[2];
    // Preview shows a single job, the first completed one in list order, and goes by its status
    // alone, not by a file on disk.
    const auto firstCompleted = std::find_if(selected.begin(), selected.end(), [&](const EncodeJob* j) { return completed(*j); });
    if (firstCompleted != selected.end()) {
        auto preview = action("Preview Result", Command::previewResult);
        preview.previewJob = (*firstCompleted)->id;
        result.push_back(preview);
    }
    const auto files = resultFiles(selected, jobs, isRegularFile);
    if (!files.empty()) {
        auto show = action("Show Result in File Manager", Command::showResults);
        show.paths = files;
        auto open = action("Open Result", Command::openResults);
        open.paths = files;
        result.push_back(show);
        result.push_back(open);
    }
    // Only the first selected job is looked at; if it has no path, the entry is left out.
    if (const auto* path = selected.front()->source.path()) {
        auto show = action("Show Source in File Manager", Command::showSource);
        show.paths = {*path};
        result.push_back(show);
    }

    // Disabled only when all selected jobs are running. A mixed selection hands over the running
    // ids too.
    auto remove = action("Remove from List", Command::remove, ids);
    remove.isDestructive = true;
    remove.isDisabled = !any([](const EncodeJob& j) { return j.run.status != JobStatus::running; });
    groups[3].push_back(remove);

    std::vector<JobAction> menu;
    int dividers = 0;
    for (auto& group : groups) {
        if (group.empty()) continue;
        // The divider goes in front of a group and only after earlier entries, so the menu never
        // starts or ends with one.
        if (!menu.empty()) {
            JobAction divider;
            divider.isDivider = true;
            menu.push_back(divider);
            ++dividers;
        }
        for (auto& item : group) menu.push_back(std::move(item));
    }
    // Actions are numbered before dividers, so dividers do not shift their ids: Compress Again,
    // divider, Preview Result, divider, Remove from List get 0, 3, 1, 4, 2.
    int next = 0;
    for (auto& item : menu)
        if (!item.isDivider) item.id = next++;
    for (auto& item : menu)
        if (item.isDivider) item.id = next++;
    return menu;
}

// Without a queue or the matching callback the command does nothing. isDisabled is not consulted
// here.
void perform(const JobAction& action, JobsView jobs, const Services& services) {
    auto* queue = services.queue;
    auto call = [](const auto& fn, const auto& value) {
        if (fn) fn(value);
    };
    switch (action.command) {
    case Command::none: return;
    case Command::cancel: if (queue) queue->cancel(action.ids); return;
    case Command::retry: if (queue) queue->retry(action.ids); return;
    case Command::compressAgain: if (queue) queue->compressAgain(action.ids); return;
    case Command::moveToTop: if (queue) queue->moveToTop(action.ids); return;
    case Command::moveToBottom: if (queue) queue->moveToBottom(action.ids); return;
    case Command::remove: if (queue) queue->remove(action.ids); return;
    case Command::copyTitles: call(services.copyFieldsAgain, action.ids); return;
    case Command::moveOriginals: call(services.moveOriginals, action.ids); return;
    case Command::showResults:
    case Command::showSource: call(services.showFiles, action.paths); return;
    case Command::openResults: call(services.openFiles, action.paths); return;
    case Command::previewResult:
        // Looked up by id at this moment, so a job that is no longer in `jobs` is not previewed.
        for (const auto& job : jobs)
            if (job.id == action.previewJob) return call(services.preview, job);
        return;
    }
}

} // namespace JobActions

} // namespace shrinkwell
