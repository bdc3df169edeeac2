/*
 * Answers where a job stands, how many jobs and bytes a status has, which items are busy and which
 * job of an item is the latest. A job's id leads to a slot, which stays the same while other jobs
 * leave, and ListPlaces turns the slot into the present place; statuses and the chains between
 * jobs of one item are kept by slot too. recount numbers the slots anew for rebuild and reindex,
 * while appended, left and changed adjust the same state in place. The list or job is changed
 * first and the index is told afterwards.
 */
#include "queue/JobIndex.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

namespace shrinkwell {

namespace {

bool waitsOrRuns(JobStatus status) { return status == JobStatus::pending || status == JobStatus::running; }

} // namespace

// Counts `job` in (sign +1) or out (-1) by its present status.
void JobIndex::count(const EncodeJob& job, int sign) {
    counts_[static_cast<std::size_t>(job.run.status)] += sign;
    bytes_[static_cast<std::size_t>(job.run.status)][workKind(job)] += sign * job.snapshot.sizeBytes;
    if (!waitsOrRuns(job.run.status)) return;
    const std::string key = job.source.itemKey();
    // An entry is erased when it reaches zero because isBusy only asks whether the key is there.
    // Two waiting jobs give 2; when one finishes the item is still busy at 1, and the second takes
    // the key away.
    if ((busy_[key] += sign) <= 0) busy_.erase(key);
}

// Starts the slots again so that slot and place are the same number. latest_ is left alone:
// rebuild and reindex each bring it up to date in their own way.
void JobIndex::recount(JobsView jobs) {
    slots_.clear();
    slots_.reserve(jobs.size());
    places_.reset(jobs.size());
    counts_.fill(0);
    bytes_.fill(KindBytes{});
    busy_.clear();
    statusOf_.clear();
    statusOf_.reserve(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        slots_.insert_or_assign(jobs[i].id, i);
        statusOf_.push_back(jobs[i].run.status);
        count(jobs[i], +1);
    }
    chainItems(jobs);
}

void JobIndex::chainItems(JobsView jobs) {
    earlierOfItem_.assign(jobs.size(), none);
    laterOfItem_.assign(jobs.size(), none);
    struct SourceHash {
        std::size_t operator()(const MediaSource* source) const { return std::hash<MediaSource>{}(*source); }
    };
    struct SameSource {
        bool operator()(const MediaSource* a, const MediaSource* b) const { return *a == *b; }
    };
    // The keys point at the sources inside the list, which saves copying them and holds because
    // the list does not change during the walk.
    std::unordered_map<const MediaSource*, std::size_t, SourceHash, SameSource> last;
    last.reserve(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto [at, first] = last.try_emplace(&jobs[i].source, i);
        // Swaps in the new place and links it to the one it replaces: an item at 0, 3 and 5 gets
        // the links 0 to 3 and 3 to 5.
        if (!first) link(std::exchange(at->second, i), i);
    }
}

void JobIndex::link(std::size_t earlier, std::size_t later) {
    laterOfItem_[earlier] = later;
    earlierOfItem_[later] = earlier;
}

void JobIndex::rebuild(JobsView jobs) {
    recount(jobs);
    latest_.clear();
    // Later jobs overwrite earlier ones, so the last in list order remains.
    for (const auto& job : jobs) latest_.insert_or_assign(job.source.itemKey(), job);
}

void JobIndex::appended(JobsView jobs, std::size_t from) {
    for (std::size_t i = from; i < jobs.size(); ++i) {
        // The slot number comes from places_, and the vectors kept by slot each grow by one with
        // it, so their lengths must stay in step.
        const std::size_t slot = places_.append();
        earlierOfItem_.push_back(none);
        laterOfItem_.push_back(none);
        statusOf_.push_back(jobs[i].run.status);
        slots_.insert_or_assign(jobs[i].id, slot);
        count(jobs[i], +1);
        const std::string key = jobs[i].source.itemKey();
        // The item's previous latest job has to be looked up before the next step replaces it.
        if (const ListedJob* latest = latest_.find(key)) link(*slots_.find(latest->id), slot);
        latest_.insert_or_assign(key, jobs[i]); // last in list order
    }
}

void JobIndex::reindex(JobsView jobs, const std::unordered_set<MediaSource>& touchedSources) {
    recount(jobs);
    findLatest(jobs, touchedSources);
}

void JobIndex::left(JobsView jobs, JobsView gone) {
    std::vector<std::size_t> slots;
    slots.reserve(gone.size());
    for (const auto& job : gone) {
        const std::size_t* slot = slots_.find(job.id);
        // A job the index does not know still gets an entry, so that slots[i] goes on matching
        // gone[i] below.
        slots.push_back(slot ? *slot : none);
        if (!slot) continue;
        places_.empty(*slot);
        slots_.erase(job.id);
        count(job, -1);
    }
    // Each job leaves its item's chain once every job that left has left its place, so the places of
    // those that stay are right. An item whose latest job left takes the one before it, unless that
    // one left too: then it hands the item on as it leaves the chain in its own turn.
    for (std::size_t i = 0; i < gone.size(); ++i) {
        const std::size_t slot = slots[i];
        if (slot == none) continue;
        // Say an item has slots 1, 4 and 7, and 7 and 4 leave. If 7 goes first, its earlier one,
        // 4, is already emptied, so nothing is recorded; then 4 is the end of the chain and slot 1
        // becomes the latest. If 4 goes first, 1 and 7 are linked, and 7 hands over to 1.
        const std::size_t earlier = earlierOfItem_[slot], later = laterOfItem_[slot];
        if (earlier != none) laterOfItem_[earlier] = later;
        if (later != none) {
            earlierOfItem_[later] = earlier;
            continue;
        }
        const std::string key = gone[i].source.itemKey();
        if (earlier == none) latest_.erase(key);
        else if (!places_.isEmptied(earlier)) latest_.insert_or_assign(key, jobs[places_.placeOf(earlier)]);
    }
    if (jobs.empty()) recount(jobs); // numbering starts again while it costs nothing
}

void JobIndex::findLatest(JobsView jobs, const std::unordered_set<MediaSource>& sources) {
    if (sources.empty()) return;
    std::unordered_map<MediaSource, std::size_t> last;
    for (std::size_t i = 0; i < jobs.size(); ++i)
        if (sources.contains(jobs[i].source)) last.insert_or_assign(jobs[i].source, i);
    // A source with no job left in the list loses its entry; sources not named keep theirs.
    for (const auto& source : sources) {
        if (auto it = last.find(source); it != last.end()) latest_.insert_or_assign(source.itemKey(), jobs[it->second]);
        else latest_.erase(source.itemKey());
    }
}

// The job already has its new status. When it equals `before`, the steps on the counts and bytes
// cancel out, and what remains is refreshing the latest entry.
void JobIndex::changed(const EncodeJob& job, JobStatus before) {
    if (const std::size_t* slot = slots_.find(job.id)) statusOf_[*slot] = job.run.status;
    --counts_[static_cast<std::size_t>(before)];
    ++counts_[static_cast<std::size_t>(job.run.status)];
    bytes_[static_cast<std::size_t>(before)][workKind(job)] -= job.snapshot.sizeBytes;
    bytes_[static_cast<std::size_t>(job.run.status)][workKind(job)] += job.snapshot.sizeBytes;
    // Only crossing between busy and not busy counts: pending to running changes nothing, running
    // to completed takes one off.
    if (waitsOrRuns(before) != waitsOrRuns(job.run.status)) {
        const std::string key = job.source.itemKey();
        if ((busy_[key] += waitsOrRuns(before) ? -1 : +1) <= 0) busy_.erase(key);
    }
    const std::string key = job.source.itemKey();
    if (const ListedJob* latest = latest_.find(key); latest && latest->id == job.id) latest_.insert_or_assign(key, job);
}

std::vector<std::size_t> JobIndex::placesWith(JobStatus status) const {
    std::vector<std::size_t> places;
    // A negative count turned into an unsigned size would ask for an enormous reserve, hence the
    // floor of 0.
    places.reserve(std::size_t(std::max(count(status), 0)));
    // Slots keep list order until a reorder numbers them anew.
    for (std::size_t slot = 0; slot < statusOf_.size(); ++slot)
        if (statusOf_[slot] == status && !places_.isEmptied(slot)) places.push_back(places_.placeOf(slot));
    return places;
}

std::optional<std::size_t> JobIndex::position(const std::string& id) const {
    if (const std::size_t* slot = slots_.find(id)) return places_.placeOf(*slot);
    return std::nullopt;
}

std::vector<std::string> JobIndex::movedIDs(const JobIndex& before, JobsView after) {
    // The jobs on a longest run of increasing old positions kept their order; the rest moved.
    std::vector<std::size_t> old;
    old.reserve(after.size());
    // Each id must be known to `before`, as the result is used without a check.
    for (const auto& job : after) old.push_back(*before.position(job.id));
    std::vector<std::size_t> tails;     // tails[k]: index in `after` ending the best run of length k+1
    std::vector<std::ptrdiff_t> parent(after.size(), -1);
    for (std::size_t i = 0; i < old.size(); ++i) {
        // For old places 2 0 1 3, the 0 replaces the 2 as the best run of length 1, then 1 and 3
        // extend it. The run 0 1 3 is kept, and only the job from place 2 counts as moved.
        auto at = std::lower_bound(tails.begin(), tails.end(), old[i],
                                   [&](std::size_t t, std::size_t value) { return old[t] < value; });
        if (at != tails.begin()) parent[i] = std::ptrdiff_t(*(at - 1));
        if (at == tails.end()) tails.push_back(i);
        else *at = i;
    }
    std::vector<bool> kept(after.size(), false);
    // Follows the parents back from the end of the longest run; -1 marks its start, and also an
    // empty list.
    for (std::ptrdiff_t i = tails.empty() ? -1 : std::ptrdiff_t(tails.back()); i >= 0; i = parent[i]) kept[i] = true;
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (!kept[i]) moved.push_back(after[i].id);
    return moved;
}

} // namespace shrinkwell
