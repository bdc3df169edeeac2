/*
 * Keeps one scope's rows as queue positions, beside a record per queue position of the key and
 * flags its row is held under. The model first announces leaving jobs, and leave() takes their
 * rows out while the ids can still be read; the change set then reaches apply(), which closes the
 * gaps, takes in appended jobs and steps updated ones in or out. What does not fit this path falls
 * back to rebuild(). Row lookups are binary searches over the held keys, so a new key must not be
 * written while its row stands in the old place.
 */
#include "appmodel/jobs/JobList.h"

#include "appmodel/jobs/JobFooter.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

namespace shrinkwell {

namespace {

// The sum of these wraps modulo 2^64, so adding and later subtracting an id's hash restores the
// former value in whatever order rows come and go.
std::uint64_t hashOf(const std::string& id) { return std::hash<std::string>{}(id); }

} // namespace

JobList::JobList(JobsModel& model, Scope scope) : model_(model), scope_(scope) {
    rebuild();
    connection_ = model_.jobsChanged.connect([this](const JobListChange& change) { apply(change); });
    leavingConnection_ = model_.jobsLeaving.connect(
        [this](const std::vector<std::string>& ids, const std::vector<std::size_t>& places) { leave(ids, places); });
}

bool JobList::belongs(const EncodeJob& job) const {
    const JobStatus status = job.run.status;
    switch (scope_) {
    case Scope::queue: return status == JobStatus::pending || status == JobStatus::running || status == JobStatus::cancelled;
    case Scope::completed: return status == JobStatus::completed;
    case Scope::failed: return status == JobStatus::failed;
    case Scope::keptAsIs: return status == JobStatus::skipped;
    }
    return false;
}

JobList::Key JobList::keyOf(const EncodeJob& job) const {
    // One shared key makes before() fall through to the queue position.
    if (scope_ == Scope::queue) return 0;
    return job.run.finishedAt.value_or(TimePoint::min()).time_since_epoch().count();
}

JobList::Held JobList::heldOf(const EncodeJob& job) const {
    return {.key = keyOf(job),
            .listed = true,
            .photo = job.kind == MediaKind::photo || job.kind == MediaKind::livePhoto,
            .retryable = JobFooter::isRetryable(job),
            .deletable = job.canDeleteOriginal()};
}

void JobList::hold(std::size_t position, Held held) {
    // Applies the difference between old and new flags, so holding the same state twice changes no
    // count and an empty Held takes the row out of the counts. A photo that stops being retryable
    // changes photos_ by 0 and retryable_ by -1.
    Held& now = heldAs_[position];
    photos_ += int(held.photo) - int(now.photo);
    retryable_ += int(held.retryable) - int(now.retryable);
    deletable_ += int(held.deletable) - int(now.deletable);
    now = held;
}

int JobList::deletableOriginals(const std::set<std::string>& selection) const {
    if (selection.empty()) return deletable_;
    int count = 0;
    for (const auto& id : selection) {
        const auto position = model_.position(id);
        count += position && *position < heldAs_.size() && heldAs_[*position].deletable;
    }
    return count;
}

bool JobList::before(std::size_t a, std::size_t b) const {
    const Key ka = heldAs_[a].key, kb = heldAs_[b].key;
    return ka > kb || (ka == kb && a < b);
}

int JobList::placeOf(std::size_t position) const {
    // Works only while positions_ is sorted by before(). The position asked about need not have a
    // row yet, but its key must already be in heldAs_.
    const auto place = std::partition_point(positions_.begin(), positions_.end(),
                                            [&](std::size_t listed) { return before(listed, position); });
    return int(place - positions_.begin());
}

int JobList::rowAt(std::size_t position) const {
    if (position >= heldAs_.size() || !heldAs_[position].listed) return -1;
    const int row = placeOf(position);
    return row < count() && positions_[std::size_t(row)] == position ? row : -1;
}

int JobList::rowOf(const std::string& id) const {
    const auto position = model_.position(id);
    return position ? rowAt(*position) : -1;
}

void JobList::rebuild() {
    const auto& all = model_.jobs();
    heldAs_.assign(all.size(), Held{});
    positions_.clear();
    fingerprint_ = 0;
    photos_ = retryable_ = deletable_ = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!belongs(all[i])) continue;
        hold(i, heldOf(all[i]));
        positions_.push_back(i);
        fingerprint_ += hashOf(all[i].id);
    }
    if (scope_ != Scope::queue) std::sort(positions_.begin(), positions_.end(), [&](auto a, auto b) { return before(a, b); });
}

bool JobList::appendedAtEnd(const std::vector<std::string>& inserted) const {
    const auto& all = model_.jobs();
    // Compares against the size before growth, so removed places must already be closed. With 10
    // held and 2 inserted the queue must have 12 jobs, the two ids at places 10 and 11 in that
    // order.
    if (heldAs_.size() + inserted.size() != all.size()) return false;
    if (heldAs_.empty()) return true; // every job is new: a loaded list arrives so, however long

    for (std::size_t i = 0; i < inserted.size(); ++i)
        if (all[heldAs_.size() + i].id != inserted[i]) return false;
    return true;
}

void JobList::append(std::size_t from) {
    const auto& all = model_.jobs();
    const int first = count();
    for (std::size_t position = from; position < all.size(); ++position) {
        if (!belongs(all[position])) continue;
        hold(position, heldOf(all[position]));
        positions_.push_back(position);
        fingerprint_ += hashOf(all[position].id);
    }
    if (count() > first) rowsAppended.emit(first, count() - first);
}

void JobList::insertRow(std::size_t position, Held held) {
    // The key goes in first, as placeOf reads it from heldAs_.
    hold(position, held);
    const RowStep step{RowStep::Kind::insert, placeOf(position)};
    stepping.emit(step);
    positions_.insert(positions_.begin() + step.row, position);
    fingerprint_ += hashOf(model_.jobs()[position].id);
    stepped.emit(step);
}

void JobList::removeRow(int row) {
    // Read before the erase. The id is looked up in the model below, so the queue must still have
    // this job at this place.
    const std::size_t position = positions_[std::size_t(row)];
    const RowStep step{RowStep::Kind::remove, row};
    stepping.emit(step);
    positions_.erase(positions_.begin() + row);
    hold(position, {});
    fingerprint_ -= hashOf(model_.jobs()[position].id);
    stepped.emit(step);
}

bool JobList::step(const std::vector<std::size_t>& candidates) {
    const auto& all = model_.jobs();
    // Counted before a row is touched, so a refusal leaves the rows as they were. A rekeyed job
    // counts as one step though it leaves and returns.
    std::size_t steps = 0;
    for (std::size_t position : candidates) {
        const auto& held = heldAs_[position];
        const bool belongsNow = belongs(all[position]);
        if (held.listed != belongsNow || (belongsNow && held.key != keyOf(all[position]))) ++steps;
    }
    if (steps > stepLimit) return false;
    for (std::size_t position : candidates) {
        // The flags are taken before removeRow, which resets the entry they come from.
        const bool belongsNow = belongs(all[position]);
        const bool held = heldAs_[position].listed;
        const bool rekeyed = held && belongsNow && heldAs_[position].key != keyOf(all[position]);
        // A job whose key changed leaves and comes again: one rule places every row.
        if (held && (!belongsNow || rekeyed)) removeRow(rowAt(position));
        if (belongsNow && (!held || rekeyed)) insertRow(position, heldOf(all[position]));
        else if (belongsNow) hold(position, heldOf(all[position])); // changed in place: counted anew
    }
    return true;
}

void JobList::leave(const std::vector<std::string>& ids, const std::vector<std::size_t>& places) {
    leaving_ = Leaving{};
    if (!places.empty() && places.back() >= heldAs_.size()) return; // unknown: the change rebuilds the list
    std::size_t listed = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (!heldAs_[places[i]].listed) continue;
        ++listed;
        leaving_.fingerprint += hashOf(ids[i]);
    }
    leaving_.places = places;
    leaving_.known = true;
    // More than stepLimit rows, 65 or more, stay in place here, and closeGaps takes them out in
    // one pass after the queue has dropped the jobs.
    leaving_.atOnce = listed > stepLimit;
    if (leaving_.atOnce) return;
    for (auto at = leaving_.places.rbegin(); at != leaving_.places.rend(); ++at)
        if (heldAs_[*at].listed) removeRow(rowAt(*at));
    leaving_.fingerprint = 0; // removeRow took it
}

void JobList::closeGaps(const Leaving& leaving) {
    const auto& places = leaving.places;
    if (leaving.atOnce) {
        std::erase_if(positions_, [&](std::size_t at) { return std::binary_search(places.begin(), places.end(), at); });
        // Takes the counts off while the entries still stand at their old places; the compaction
        // below overwrites them.
        for (std::size_t position : places) hold(position, {});
        fingerprint_ -= leaving.fingerprint;
    }
    // With places 1 and 3 gone from five, entries 2 and 4 move to 1 and 2 and heldAs_ shrinks to
    // three; a row at position 4 has two removed places below it and becomes 2. The shift keeps
    // the order of the rows, so no sort is needed.
    std::size_t kept = places.front();
    for (std::size_t i = kept, next = 0; i < heldAs_.size(); ++i) {
        if (next < places.size() && places[next] == i) ++next;
        else heldAs_[kept++] = heldAs_[i];
    }
    heldAs_.resize(kept);
    for (auto& position : positions_)
        position -= std::size_t(std::lower_bound(places.begin(), places.end(), position) - places.begin());
}

void JobList::apply(const JobListChange& change) {
    if (!change.removed.empty()) {
        // The rows went one by one as their jobs were leaving, or go now all at once.
        const Leaving leaving = std::exchange(leaving_, {});
        // A leave that did not run, met an unknown place or named another number of jobs cannot be
        // matched to this change.
        if (!leaving.known || leaving.places.size() != change.removed.size()) return rebuildAndAnnounce(change);
        closeGaps(leaving);
        if (leaving.atOnce) rearranged.emit();
    }
    if (!change.moved.empty() || !appendedAtEnd(change.inserted)) return rebuildAndAnnounce(change);
    const std::size_t from = heldAs_.size();
    heldAs_.resize(model_.jobs().size());
    std::vector<std::size_t> candidates;
    // The Queue list keeps queue order, so its new jobs join its end; a finished list sorts them in.
    if (scope_ == Scope::queue) {
        append(from);
    } else {
        for (std::size_t position = from; position < heldAs_.size(); ++position) candidates.push_back(position);
    }
    for (const auto& id : change.updated) {
        const auto position = model_.position(id);
        if (!position || *position >= heldAs_.size()) return rebuildAndAnnounce(change);
        candidates.push_back(*position);
    }
    if (!step(candidates)) return rebuildAndAnnounce(change);
    announceUpdated(change);
}

void JobList::rebuildAndAnnounce(const JobListChange& change) {
    // Taken before the rebuild: an equal sum and an equal count stand for the same members.
    const std::uint64_t fingerprint = fingerprint_;
    const int rows = count();
    rebuild();
    // Jobs removed from or moved in the queue keep their order among the others unless they were
    // moved themselves; the same members then stand in the same rows.
    bool same = fingerprint_ == fingerprint && count() == rows;
    // A moved job counts against this only when it is listed here; a pending job moved in the
    // queue leaves the Completed rows standing.
    for (const auto& id : change.moved) same = same && rowOf(id) < 0;
    if (same && change.updated.size() > stepLimit) same = false; // jobs may have changed their places within
    if (!same) return rearranged.emit();
    std::vector<int> all(positions_.size());
    std::iota(all.begin(), all.end(), 0);
    rowsUpdated.emit(all);
}

void JobList::announceUpdated(const JobListChange& change) {
    std::vector<int> rows;
    // Rows are looked up after the steps, so the numbers fit the list as it now stands; ids
    // outside it are dropped.
    for (const auto* ids : {&change.updated, &change.progressed})
        for (const auto& id : *ids)
            if (const int row = rowOf(id); row >= 0) rows.push_back(row);
    if (!rows.empty()) rowsUpdated.emit(rows);
}

std::vector<EncodeJob> JobList::jobs() const {
    std::vector<EncodeJob> list;
    list.reserve(positions_.size());
    for (auto position : positions_) list.push_back(model_.jobs()[position]);
    return list;
}

} // namespace shrinkwell
