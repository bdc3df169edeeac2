#include "queue/CountedTotals.h"

#include "queue/CountedResults.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_set>

namespace shrinkwell {

namespace {

using Millis = std::chrono::milliseconds;

// Figures are summed in whole milliseconds, so that a total kept one job at a time equals the
// same total counted at once. A figure from the queue file is untrusted: one that is not a number
// or out of bounds counts as nothing, and a run counts 115 days at most, so no sum can overflow.
int64_t millisOf(Seconds seconds) {
    constexpr double most = 1e10;
    const double ms = seconds.count() * 1000;
    return std::isfinite(ms) && ms > 0 ? int64_t(std::llround(std::min(ms, most))) : 0;
}

bool isCandidate(const EncodeJob& job) { return job.run.status == JobStatus::completed && job.result.outputSize; }

// An item compressed again keeps its identifier, so the job that moved its original out may be an
// earlier one than the job that counts.
bool movesOut(const EncodeJob& job) { return job.source.identifier() && job.result.originalDeletedAt; }

// Likewise the copy the library holds may be an earlier job's: a later run of the item is not
// imported again, and its file stays in Compressed beside that copy.
bool imports(const EncodeJob& job) { return job.result.importedAssetIdentifier.has_value(); }

std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

} // namespace

CountedTotals::Share CountedTotals::shareOf(const EncodeJob& job) {
    Share share;
    share.id = job.id;
    share.original = job.originalBytes();
    share.archived = job.archivedBytes();
    share.compressed = job.result.outputSize.value_or(0);
    share.durationTicks = millisOf(job.snapshot.duration);
    share.elapsedTicks = millisOf(job.run.elapsed.value_or(Seconds{0}));
    if (job.run.finishedAt) {
        const int64_t end = std::chrono::floor<Millis>(*job.run.finishedAt).time_since_epoch().count();
        share.ran = BusyTime::Span{end - share.elapsedTicks, end};
    }
    share.copy = job.result.outputPath;
    if (const std::string* path = job.source.path()) share.localPath = *path;
    share.photo = job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto;
    share.inOriginals = job.result.originalPath.has_value();
    // An imported copy is the one the totals count; its file in Compressed is a second copy.
    share.imported = imports(job);
    share.inLibrary = job.source.identifier() && !job.result.originalDeletedAt;
    return share;
}

void CountedTotals::add(const Share& share, int sign) {
    for (Sums* sums : {&all_, share.photo ? &photos_ : &videos_}) {
        sums->count += sign;
        sums->originalBytes += sign * share.original;
        sums->compressedBytes += sign * share.compressed;
        sums->durationTicks += sign * share.durationTicks;
        if (!share.ran) sums->unplacedTicks += sign * share.elapsedTicks;
        else if (sign > 0) sums->busy.add(*share.ran);
        else sums->busy.remove(*share.ran);
    }
    if (share.inOriginals) inOriginals_ += sign * share.archived;
    if (share.inLibrary) inLibrary_ += sign * share.original;
    if (share.copy) {
        auto at = copies_.try_emplace(*share.copy).first;
        at->second.counted += sign;
        if (share.imported) importedCopies_ += sign * share.compressed;
        touched_.push_back(&at->first);
    }
    if (!share.localPath.empty()) {
        inLocalFolders_ += sign * share.original;
        const std::string folder = folderOf(share.localPath);
        if (sign > 0) {
            localFolders_[folder].insert(share.localPath);
        } else if (auto at = localFolders_.find(folder); at != localFolders_.end()) {
            at->second.erase(share.localPath);
            if (at->second.empty()) localFolders_.erase(at);
        }
    }
}

void CountedTotals::noteCopy(const EncodeJob& job) {
    const bool names = job.run.status == JobStatus::completed && job.result.outputPath;
    auto was = copyOf_.find(job.id);
    if (was != copyOf_.end()) {
        touched_.push_back(was->second); // its size may have changed, or the job left the file
        if (names && *was->second == *job.result.outputPath) return;
        std::erase(copies_.find(*was->second)->second.ids, job.id);
        copyOf_.erase(was);
    }
    if (!names) return;
    auto at = copies_.try_emplace(*job.result.outputPath).first;
    at->second.ids.push_back(job.id);
    copyOf_.emplace(job.id, &at->first);
    touched_.push_back(&at->first);
}

void CountedTotals::settleCopies(JobsView jobs, const JobIndex& index) {
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    for (const std::string* key : touched_) {
        auto at = copies_.find(*key);
        recount(jobs, index, at->second);
        if (at->second.ids.empty() && at->second.counted == 0) copies_.erase(at);
    }
    touched_.clear();
}

void CountedTotals::recount(JobsView jobs, const JobIndex& index, Copy& copy) {
    otherCopies_ -= copy.held;
    copy.held = 0;
    if (copy.counted == 0) {
        std::optional<std::size_t> first;
        for (const auto& id : copy.ids)
            if (const auto at = index.position(id); at && (!first || *at < *first)) first = at;
        if (first) copy.held = jobs[*first].result.outputSize.value_or(0);
    }
    otherCopies_ += copy.held;
}

CountedTotals::Totals CountedTotals::totals(const Sums& sums) {
    const auto seconds = [](int64_t ticks) { return std::chrono::duration_cast<Seconds>(Millis(ticks)); };
    return {.count = sums.count,
            .originalBytes = sums.originalBytes,
            .compressedBytes = sums.compressedBytes,
            .processingTime = seconds(sums.busy.covered() + sums.unplacedTicks),
            .mediaDuration = seconds(sums.durationTicks)};
}

CountedTotals CountedTotals::of(JobsView jobs) {
    CountedTotals totals;
    std::unordered_set<MediaSource> movedOut, imported;
    for (const auto& job : jobs) {
        if (isCandidate(job) && movesOut(job)) movedOut.insert(job.source);
        if (isCandidate(job) && imports(job)) imported.insert(job.source);
    }
    for (const EncodeJob* job : countedResults(jobs)) {
        Share share = shareOf(*job);
        share.inLibrary = share.inLibrary && !movedOut.contains(job->source);
        share.imported = share.imported || imported.contains(job->source);
        totals.add(share, +1);
        totals.sources_[job->source].counted = std::move(share);
    }
    JobIndex index;
    index.rebuild(jobs);
    for (const auto& job : jobs) totals.noteCopy(job);
    totals.settleCopies(jobs, index);
    return totals;
}

void CountedTotals::rebuild(JobsView jobs, const JobIndex& index) {
    *this = {};
    for (const auto& job : jobs) {
        if (isCandidate(job)) sources_[job.source].candidates.push_back(job.id);
        noteCopy(job);
    }
    for (auto& entry : sources_) repick(jobs, index, entry.second);
    touched_.clear();
    for (auto& entry : copies_) recount(jobs, index, entry.second);
}

void CountedTotals::changed(JobsView jobs, const JobIndex& index, const EncodeJob& job) {
    noteCopy(job);
    recountSource(jobs, index, job);
    settleCopies(jobs, index);
}

void CountedTotals::recountSource(JobsView jobs, const JobIndex& index, const EncodeJob& job) {
    const bool candidate = isCandidate(job);
    auto found = sources_.find(job.source);
    if (found == sources_.end()) {
        if (!candidate) return;
        found = sources_.emplace(job.source, Source{}).first;
    }
    Source& source = found->second;
    auto& ids = source.candidates;
    const auto listed = std::find(ids.begin(), ids.end(), job.id);
    if (listed == ids.end() && !candidate) return; // a progress tick, or a job that was never counted
    if (listed == ids.end()) ids.push_back(job.id);
    else if (!candidate) ids.erase(listed);
    repick(jobs, index, source);
    if (ids.empty()) sources_.erase(found);
}

void CountedTotals::rearranged(JobsView jobs, const JobIndex& index) {
    // Jobs that left the list leave their files; a file of several jobs may have another first.
    for (auto& [path, copy] : copies_) {
        const std::size_t before = copy.ids.size();
        std::erase_if(copy.ids, [&](const std::string& id) { return !index.position(id) && copyOf_.erase(id); });
        if (copy.ids.size() != before || copy.ids.size() > 1) touched_.push_back(&path);
    }
    for (auto at = sources_.begin(); at != sources_.end();) {
        Source& source = at->second;
        // Jobs that left the list leave their source; of those that stay, the order decides a tie.
        const auto left = std::erase_if(source.candidates, [&](const std::string& id) { return !index.position(id); });
        const bool counts = source.counted && !index.position(source.counted->id);
        // A job that left may have been the one that moved the original out.
        if (counts || left > 0 || source.candidates.size() > 1) repick(jobs, index, source);
        at = source.candidates.empty() ? sources_.erase(at) : std::next(at);
    }
    settleCopies(jobs, index);
}

void CountedTotals::left(JobsView jobs, const JobIndex& index, JobsView gone) {
    for (const auto& job : gone) {
        if (auto named = copyOf_.find(job.id); named != copyOf_.end()) {
            std::erase(copies_.find(*named->second)->second.ids, job.id);
            touched_.push_back(named->second);
            copyOf_.erase(named);
        }
        auto found = sources_.find(job.source);
        if (found == sources_.end()) continue;
        Source& source = found->second;
        // The job may have been the counted one, or the one that moved the original out.
        if (std::erase(source.candidates, job.id) == 0) continue;
        repick(jobs, index, source);
        if (source.candidates.empty()) sources_.erase(found);
    }
    settleCopies(jobs, index);
}

void CountedTotals::repick(JobsView jobs, const JobIndex& index, Source& source) {
    // The latest finish counts; of equal finishes, the later in the list.
    const EncodeJob* latest = nullptr;
    std::size_t latestAt = 0;
    bool movedOut = false, imported = false;
    for (const auto& id : source.candidates) {
        const auto at = index.position(id);
        if (!at) continue;
        const EncodeJob& job = jobs[*at];
        movedOut = movedOut || movesOut(job);
        imported = imported || imports(job);
        if (!latest || job.run.finishedAt > latest->run.finishedAt ||
            (job.run.finishedAt == latest->run.finishedAt && *at > latestAt)) {
            latest = &job;
            latestAt = *at;
        }
    }
    if (source.counted) add(*source.counted, -1);
    source.counted.reset();
    if (!latest) return;
    source.counted = shareOf(*latest);
    source.counted->inLibrary = source.counted->inLibrary && !movedOut;
    source.counted->imported = source.counted->imported || imported;
    add(*source.counted, +1);
}

std::vector<std::string> CountedTotals::localOriginals(std::size_t folders) const {
    std::vector<std::string> paths;
    for (auto at = localFolders_.begin(); at != localFolders_.end() && folders > 0; ++at, --folders)
        paths.insert(paths.end(), at->second.begin(), at->second.end());
    return paths;
}

std::optional<CountedTotals::LibraryOriginal> CountedTotals::libraryOriginal(const std::string& identifier) const {
    const auto found = sources_.find(MediaSource::photos(identifier));
    if (found == sources_.end() || !found->second.counted) return std::nullopt;
    return LibraryOriginal{.bytes = found->second.counted->original, .movedOut = !found->second.counted->inLibrary};
}

} // namespace shrinkwell
