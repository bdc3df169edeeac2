/*
 * Moves a job's exported originals into the archive and finds in the item's journal lines what
 * earlier runs put there. storeOriginal gathers the facts about the originals, then hands the
 * store the earlier paths and a recorder, and files its own line only after the store has
 * returned. That line's list of paths is what previousGroups reads in a later run, so the journal
 * is what links one run to the next.
 */
#include "jobs/OriginalSaving.h"

#include "archive/OriginalFactsReader.h"
#include "archive/OriginalsStore.h"
#include "jobs/JobJournal.h"
#include "library/ImportCopy.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

namespace shrinkwell::OriginalSaving {

namespace {

// Without a layout the archive needs only the name.
OriginalFacts bareFacts(const std::vector<fs::path>& originals) {
    OriginalFacts facts;
    if (!originals.empty()) facts.originalName = originals.front().filename().string();
    return facts;
}

OriginalFacts factsFor(const std::vector<fs::path>& originals, const photos::Asset& asset,
                       const std::string& identifier, const EncodeJob& job, const std::optional<fs::path>& cameraFile) {
    if (!job.options.originalsLayout) return bareFacts(originals);
    std::optional<fs::path> camera = cameraFile;
    // The first original stands in only when the caller named no camera file. With no originals
    // either, the facts are asked for without a file.
    if (!camera && !originals.empty()) camera = originals.front();
    return OriginalFactsReader::facts(PhotoLibraryService::importFacts(asset), identifier, camera);
}

std::vector<Journal::Record> linesOfItem(const EncodeJob& job) {
    return JobJournal::of(job).linesOf(JobJournal::itemKey(job));
}

std::vector<fs::path> asPaths(const std::vector<std::string>& paths) { return {paths.begin(), paths.end()}; }

} // namespace

std::vector<fs::path> storeOriginal(const std::vector<fs::path>& originals, const photos::Asset& asset,
                                    const std::string& identifier, const EncodeJob& job,
                                    const std::optional<fs::path>& cameraFile) {
    const OriginalFacts facts = factsFor(originals, asset, identifier, job, cameraFile);
    const auto stored = OriginalsStore::store(originals, facts, job.options.originalsLayout,
                                              job.options.originalsDirectory, OriginalsStore::Transfer::move,
                                              previousOriginals(job), previousGroups(job), archivingRecorder(job));
    Journal::Record line = JobJournal::record(job, Journal::archived);
    // Engages the optional even when nothing was stored, since previousGroups tests whether the
    // list is present and not whether it has entries.
    line.originalPaths.emplace();
    for (const auto& path : stored) line.originalPaths->push_back(path.string());
    JobJournal::of(job).append(line);
    return stored;
}

OriginalsStore::BeforePlacing archivingRecorder(const EncodeJob& job) {
    // Holds the job by reference, so the recorder must not be used after the job is gone.
    return [&job](const fs::path& file, const fs::path& destination) { JobJournal::recordArchiving(job, file, destination); };
}

std::vector<fs::path> previousOriginals(const EncodeJob& job) {
    if (!job.ignoreJournal) return {};
    std::vector<fs::path> paths;
    std::set<std::string> seen;
    // The insert comes last in the test, so a path counts as seen only through a validated line.
    // Validated lines naming a, b, a give a, b.
    for (const auto& line : linesOfItem(job))
        if (line.status == Journal::validated && line.originalPath && seen.insert(*line.originalPath).second)
            paths.emplace_back(*line.originalPath);
    return paths;
}

std::vector<std::vector<fs::path>> previousGroups(const EncodeJob& job) {
    std::vector<std::vector<fs::path>> groups;
    const auto lines = linesOfItem(job);
    // Walks backwards to put the newest first. The status is not looked at, so an archived line
    // and a validated line with the same list each add a group.
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
        if (line->originalPaths) groups.push_back(asPaths(*line->originalPaths));
    return groups;
}

} // namespace shrinkwell::OriginalSaving
