#include "queue/StartUpSweep.h"

#include "queue/UnfinishedPlacings.h"
#include "runtime/MadePaths.h"
#include "runtime/TemporaryFiles.h"
#include "runtime/Utf8.h"
#include "runtime/Uuid.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <sys/stat.h>

namespace shrinkwell {
namespace fs = std::filesystem;

namespace {

// "/a/b/" and "/a/./b" are "/a/b"; a relative path is nobody's folder and comes back empty.
fs::path normalFolder(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.is_absolute() ? normal : fs::path();
}

bool liesIn(const std::string& path, const fs::path& folder) {
    const std::string& f = folder.native();
    return !f.empty() && path.size() >= f.size() && path.compare(0, f.size(), f) == 0 &&
           (path.size() == f.size() || path[f.size()] == '/');
}

bool anyOf(const std::vector<fs::path>& folders, const std::function<bool(const fs::path&)>& test) {
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path& f) { return test(normalFolder(f)); });
}

// Whether `path` is (or names the same file as) the job's source or one of its archived originals,
// which start-up never removes, whatever a damaged or hand-edited queue file says.
bool isSourceOrOriginal(const EncodeJob& job, const std::string& path) {
    std::vector<std::string> kept{job.source.value};
    if (job.result.originalPath) kept.push_back(*job.result.originalPath);
    if (job.result.originalPaths) kept.insert(kept.end(), job.result.originalPaths->begin(), job.result.originalPaths->end());
    for (const auto& k : kept) {
        std::error_code ec;
        if (fs::path(k).lexically_normal() == fs::path(path).lexically_normal() || fs::equivalent(k, path, ec)) return true;
    }
    return false;
}

bool isHex(std::string_view text, bool lower) {
    return std::all_of(text.begin(), text.end(), [lower](char c) {
        return (c >= '0' && c <= '9') || (c >= (lower ? 'a' : 'A') && c <= (lower ? 'f' : 'F'));
    });
}

bool isUuidAfter(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + uuidTextLength && name.starts_with(prefix) && isUuid(name.substr(prefix.size()));
}

// "edit-<key>-<UUID>", the key the first letters of the item's identifier.
bool isEditFolderName(std::string_view name) {
    constexpr std::string_view prefix = "edit-";
    if (!name.starts_with(prefix)) return false;
    const std::string_view rest = name.substr(prefix.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 8) return false;
    const std::string_view key = rest.substr(0, dash), run = rest.substr(dash + 1);
    return std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }) &&
           run.size() == uuidTextLength && isUuid(run);
}

} // namespace

bool StartUpSweep::isJobWorkFolderName(std::string_view name) {
    return isUuidAfter(name, "export-") || isUuidAfter(name, "camera-") || isUuidAfter(name, "originals-") ||
           isEditFolderName(name);
}

bool StartUpSweep::isOlderWorkFolderName(std::string_view name) {
    constexpr std::string_view prefix = "edit-";
    constexpr size_t key = 8, run = 6;
    return name.size() == prefix.size() + key + 1 + run && name.starts_with(prefix) &&
           isHex(name.substr(prefix.size(), key), true) && name[prefix.size() + key] == '-' &&
           isHex(name.substr(prefix.size() + key + 1), false);
}

bool StartUpSweep::isOlderExportName(std::string_view name) {
    constexpr size_t keyed = 2 + 8; // "__" and the key
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size() || dot < keyed) return false;
    return name.substr(dot - keyed, 2) == "__" && isHex(name.substr(dot - 8, 8), true);
}

bool StartUpSweep::isOwnedWorkRoot(const fs::path& folder) const {
    const fs::path normal = normalFolder(folder);
    return !normal.empty() && anyOf(workRoots, [&](const fs::path& root) { return root == normal; });
}

bool StartUpSweep::liesInOutputFolder(const fs::path& file) const {
    const fs::path normal = file.lexically_normal();
    return normal.is_absolute() &&
           anyOf(outputFolders, [&](const fs::path& folder) { return !folder.empty() && normal.parent_path() == folder; });
}

void StartUpSweep::removeUnfinishedOutput(const EncodeJob& job) const {
    if (job.run.status != JobStatus::running) return;
    const auto& temporary = job.options.temporaryDirectory;
    if (temporary && !temporary->empty() && !isOwnedWorkRoot(*temporary))
        std::clog << "The queue file named " << quotedPath(*temporary) << " as the work folder of "
                  << quotedName(job.snapshot.filename)
                  << ", but Pressbloom does not work in that folder now, so nothing in it was removed.\n";
    if (!job.run.partialPath) return;
    const std::string& partial = *job.run.partialPath;
    std::error_code ignored;
    if (isSourceOrOriginal(job, partial) || !fs::is_regular_file(fs::symlink_status(partial, ignored))) return;
    if (liesInOutputFolder(partial)) {
        // The job that wrote it ended with the run that was killed: it goes now when the program
        // noted it before writing it, whatever the queue file says, and only then.
        const fs::path file = fs::path(partial).lexically_normal();
        if (const auto record = MadePaths::current())
            record->sweep({.folders = {file.parent_path()}, .keeps = [&](const fs::path& p) { return p != file; }});
        return;
    }
    std::clog << "The queue file named " << quotedPath(partial) << " as the unfinished copy of "
              << quotedName(job.snapshot.filename)
              << ", but it is not a partial copy in a folder Pressbloom writes into now, so it was left in place.\n";
}

StartUpSweep::Listed StartUpSweep::listed(JobsView jobs) const {
    std::vector<fs::path> owned;
    for (const auto* folders : {&workRoots, &outputFolders})
        for (const auto& folder : *folders)
            if (auto normal = normalFolder(folder); !normal.empty()) owned.push_back(std::move(normal));
    Listed listed{.readAt = Clock::now()};
    std::set<std::string>& named = listed.paths;
    auto add = [&](const std::string& path) {
        std::string normal = fs::path(path).lexically_normal().native();
        if (std::any_of(owned.begin(), owned.end(), [&](const fs::path& f) { return liesIn(normal, f); }))
            named.insert(std::move(normal));
    };
    std::vector<std::string> roots;
    for (const auto& root : workRoots)
        if (auto normal = normalFolder(root); !normal.empty()) roots.push_back(normal.native() + "/");
    // An export kept because its original could not be saved is named only in the job's failure.
    auto addMentions = [&](const std::string& text) {
        for (const auto& root : roots)
            for (auto at = text.find(root); at != std::string::npos; at = text.find(root, at + 1))
                named.insert(text.substr(at));
    };
    for (const auto& job : jobs) {
        for (const auto* p : {&job.run.partialPath, &job.result.outputPath, &job.result.originalPath})
            if (*p) add(**p);
        if (job.result.originalPaths)
            for (const auto& p : *job.result.originalPaths) add(p);
        if (const auto& kept = job.unrecordedResult) { // a good copy waiting for a retry to record it
            add(kept->outputPath);
            if (kept->originalPath) add(*kept->originalPath);
            if (kept->originalPaths)
                for (const auto& p : *kept->originalPaths) add(p);
        }
        if (const std::string* source = job.source.path()) add(*source);
        if (job.run.error) addMentions(*job.run.error);
        for (const auto& warning : job.result.warnings) addMentions(warning);
        listed.items.insert(job.source.journalKey());
    }
    return listed;
}

fs::path StartUpSweep::privateWorkRoot() const {
    return workRoots.empty() ? fs::path() : normalFolder(workRoots.front());
}

std::vector<fs::path> StartUpSweep::workFoldersNow() const {
    // Only the private work folder is looked at by name: the output root's Temp may be the user's,
    // and its work folders go by the record of made paths alone.
    std::vector<fs::path> found;
    const fs::path root = privateWorkRoot();
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !root.empty() && !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().native();
        std::error_code entry;
        if ((isJobWorkFolderName(name) || isOlderWorkFolderName(name)) && !it->is_symlink(entry) && it->is_directory(entry))
            found.push_back(it->path());
    }
    return found;
}

void StartUpSweep::removeMadePaths(const std::set<std::string>& named, const std::stop_token& stop) const {
    const auto record = MadePaths::current();
    if (!record) return;
    MadePaths::Sweep sweep{.minimumAge = leftoverAge, .stop = stop};
    for (const auto& folder : workRoots)
        if (auto normal = normalFolder(folder); !normal.empty() && normal != privateWorkRoot())
            sweep.folders.push_back(std::move(normal));
    // Each output folder takes only what the program makes in it; one the settings do not name
    // takes what either the Compressed or the Originals folder may hold.
    const JobFolders settings = settingsFolders.value_or(JobFolders{});
    const auto is = [&](const fs::path& normal, const fs::path& setting) { return normal == normalFolder(setting); };
    for (const auto& folder : outputFolders) {
        const fs::path normal = normalFolder(folder);
        if (normal.empty()) continue;
        if (is(normal, fs::path(settings.journal).parent_path())) {
            sweep.temporaryFolders.push_back(normal);
        } else if (is(normal, settings.compressed)) {
            sweep.folders.push_back(normal);
        } else if (is(normal, settings.originals)) {
            sweep.archiveFolders.push_back(normal);
        } else {
            sweep.folders.push_back(normal);
            sweep.archiveFolders.push_back(normal);
        }
    }
    // A path a job names, or the start of a job's sentence that mentions it, keeps the item. A
    // folder that a job names only through a file in it serves that job only while it holds
    // anything: once the file has gone (moved into Originals, or away by the user) the empty folder
    // would otherwise stay for as long as the job's sentence does.
    sweep.keeps = [&named](const fs::path& path) {
        const std::string& item = path.native();
        for (auto next = named.lower_bound(item); next != named.end() && next->starts_with(item); ++next) {
            if (next->size() == item.size() || (*next)[item.size()] != '/') return true;
            std::error_code ec;
            if (!fs::is_directory(fs::symlink_status(path, ec)) || !fs::is_empty(path, ec) || ec) return true;
        }
        return false;
    };
    record->sweep(sweep);
}

void StartUpSweep::removeUnownedPlacings(const Listed& listed) const {
    std::error_code ec;
    if (!settingsFolders || !journalLocks || !fs::exists(settingsFolders->journal, ec)) return;
    // A run that wrote a line before this moment and lives still held its journal's lock by then,
    // however long ago the line was written: while any other run holds it, none is acted on.
    const TimePoint asked = Clock::now();
    const auto alone = journalLocks->alone(settingsFolders->journal);
    if (!alone) return;
    // Lines younger than `leftoverAge` may be of a run of an earlier version, which held no lock.
    const Seconds before = std::min<Seconds>(listed.readAt.time_since_epoch(), asked.time_since_epoch() - leftoverAge);
    const UnfinishedPlacings::Folders folders{settingsFolders->journal, settingsFolders->compressed,
                                              settingsFolders->originals};
    // Only a line of a run that held this very lock file: one deleted since proves nothing of its runs.
    UnfinishedPlacings::remove(folders, [&](const Journal::Record& line) {
        return line.timestamp < before.count() && !listed.items.contains(line.assetIdentifier) && alone->proves(line);
    });
}

void StartUpSweep::run(const std::vector<fs::path>& workFolders, const Listed& listed,
                       const std::stop_token& stop) const {
    const std::set<std::string>& named = listed.paths;
    // A crash or a quit mid-job leaves exported originals (possibly gigabytes); one a job still
    // names or holds stays.
    for (const auto& folder : workFolders) {
        if (stop.stop_requested()) return;
        auto next = named.lower_bound(folder.native());
        if (next != named.end() && (*next == folder.native() || next->starts_with(folder.native() + "/"))) continue;
        if (TemporaryFiles::isHeld(folder)) continue;
        std::error_code ec;
        fs::remove_all(folder, ec); // a failure is tried again next launch
    }
    removeAgedTemporaries(stop);
    // In the folders a user can reach only what the program noted before making it goes: work
    // folders and files in Temp, partial copies, temporaries and scratch folders beside copies.
    removeMadePaths(named, stop);
    if (!stop.stop_requested()) removeUnownedPlacings(listed);
    // Earlier versions exported a library job's original directly into the work folder, and a kill
    // left it there. Their names carry no run key, so only the private work folder is looked at.
    const fs::path root = privateWorkRoot();
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !root.empty() && !ec && it != end && !stop.stop_requested();
         it.increment(ec)) {
        const fs::path& file = it->path();
        if (!isOlderExportName(file.filename().native())) continue;
        const auto next = named.lower_bound(file.native());
        if (next != named.end() && next->starts_with(file.native())) continue;
        if (removeExportIfAged(file)) youngExports->push_back(file);
    }
}

bool StartUpSweep::removeExportIfAged(const fs::path& file) const {
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The change time: a copy may carry its original's modification time, never this.
    const auto changed = dateFromUnixTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    if (!changed || Clock::now() - *changed < leftoverAge) return true;
    std::error_code ignored;
    fs::remove(file, ignored); // a failure is tried again next launch
    return false;
}

void StartUpSweep::removeAgedTemporaries(const std::stop_token& stop) const {
    if (const fs::path root = privateWorkRoot(); !root.empty())
        TemporaryFiles::removeLeftovers(root, {.minimumAge = leftoverAge, .stop = stop});
}

void StartUpSweep::runAgainOnceAged(const Listed& listed, const std::stop_token& stop) const {
    if (leftoverAge <= Seconds(0)) return;
    std::mutex mutex;
    std::condition_variable_any aged;
    std::unique_lock lock(mutex);
    aged.wait_for(lock, stop, leftoverAge, [] { return false; });
    if (stop.stop_requested()) return;
    removeAgedTemporaries(stop);
    removeMadePaths(listed.paths, stop);
    if (!stop.stop_requested()) removeUnownedPlacings(listed);
    for (const auto& file : *youngExports)
        if (!stop.stop_requested()) removeExportIfAged(file);
}

} // namespace shrinkwell
