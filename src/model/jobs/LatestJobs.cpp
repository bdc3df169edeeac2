/*
 * Stores jobs in a hash table of three levels held by shared pointers (table, group, shard).
 * Lookups walk down the levels and take a null pointer at any of them as "no such key". Changes go
 * through `writable`, which first makes the path to one shard this value's own. Comparisons walk
 * two tables side by side and skip each part where both hold the same pointer, so they read only
 * the shards that were written since the copies parted.
 */
#include "model/jobs/LatestJobs.h"

#include <algorithm>
#include <stdexcept>

namespace shrinkwell {

namespace {

// A copied shard still points to the same entries, so the address alone settles the keys that were
// not touched.
bool sameJob(const ListedJob& a, const ListedJob& b) { return &a == &b || a == b; }

// The place of the key's slot in a shard, or its end.
template <typename Shard>
auto keyedIn(Shard& shard, const std::string& key, std::size_t hash) {
    // The hash is compared first, so an entry's text is read only on a match; the key still
    // decides, since two keys can share a hash.
    return std::ranges::find_if(shard, [&](const auto& slot) { return slot.hash == hash && slot.entry->key == key; });
}

} // namespace

LatestJobs::Place LatestJobs::placeOf(const std::string& key) {
    const std::size_t hash = std::hash<std::string>{}(key);
    // For example, hash 1000 stays 1000 after the modulo by 16,384, which gives group 7 (1000 /
    // 128) and shard 104 (the remainder).
    const std::size_t at = hash % (groupCount * shardsPerGroup);
    return {hash, at / shardsPerGroup, at % shardsPerGroup};
}

// A table, group or shard that only this value holds is changed in place; one that a copy shares
// is copied first. A count of one cannot rise meanwhile: only this value could copy it.
LatestJobs::Shard& LatestJobs::writable(Place place) {
    if (!table_) table_ = std::make_shared<Table>();
    else if (table_.use_count() > 1) table_ = std::make_shared<Table>(*table_);
    // The order must be from the top down. Copying the table copies its group pointers, which
    // raises each group's count to at least two, and only then does the check below see that the
    // group is shared. The same holds for a group and its shards.
    auto& group = (*table_)[place.group];
    if (!group) group = std::make_shared<Group>();
    else if (group.use_count() > 1) group = std::make_shared<Group>(*group);
    auto& shard = (*group)[place.shard];
    if (!shard) shard = std::make_shared<Shard>();
    else if (shard.use_count() > 1) shard = std::make_shared<Shard>(*shard);
    return *shard;
}

const LatestJobs::Entry* LatestJobs::entryIn(const Shard* shard, const std::string& key, std::size_t hash) {
    if (!shard) return nullptr;
    const auto at = keyedIn(*shard, key, hash);
    return at == shard->end() ? nullptr : at->entry.get();
}

const ListedJob* LatestJobs::find(const std::string& key) const {
    const Place place = placeOf(key);
    const Entry* entry = entryIn(shard(place), key, place.hash);
    return entry ? &entry->job : nullptr;
}

const ListedJob& LatestJobs::at(const std::string& key) const {
    if (const ListedJob* job = find(key)) return *job;
    throw std::out_of_range("no job for " + key);
}

void LatestJobs::insert_or_assign(const std::string& key, const EncodeJob& job) {
    const Place place = placeOf(key);
    // An entry is replaced, not edited: copies may still point to the old one.
    auto entry = std::make_shared<const Entry>(Entry{key, ListedJob::of(job)});
    Shard& shard = writable(place);
    if (const auto at = keyedIn(shard, key, place.hash); at != shard.end()) {
        at->entry = std::move(entry);
    } else {
        shard.push_back({place.hash, std::move(entry)});
        ++size_;
    }
}

void LatestJobs::erase(const std::string& key) {
    const Place place = placeOf(key);
    // Looked up before `writable`, so erasing an absent key copies nothing and leaves the size
    // alone.
    if (!entryIn(shard(place), key, place.hash)) return;
    // The last slot fills the gap, so slots have no fixed order and shards must be compared by
    // key, not by position.
    Shard& shard = writable(place);
    *keyedIn(shard, key, place.hash) = std::move(shard.back());
    shard.pop_back();
    --size_;
}

void LatestJobs::clear() {
    // Lets go of this value's hold only; copies keep the table.
    table_.reset();
    size_ = 0;
}

void LatestJobs::forEachDifferentShard(const LatestJobs& other,
                                       const std::function<void(const Shard*, const Shard*)>& each) const {
    if (table_ == other.table_) return;
    for (std::size_t g = 0; g < groupCount; ++g) {
        const Group* mine = group(g);
        const Group* theirs = other.group(g);
        // Also true when both are null. If just one is, its shards read as null and the other's
        // existing shards are still reported.
        if (mine == theirs) continue;
        for (std::size_t i = 0; i < shardsPerGroup; ++i)
            if (const Shard *a = shardIn(mine, i), *b = shardIn(theirs, i); a != b) each(a, b);
    }
}

void LatestJobs::forEachChange(const LatestJobs& before, const std::function<void(const std::string&)>& changed) const {
    static const Shard none;
    // The first loop reports keys that are new or changed, the second only those that are gone, so
    // no key is reported twice.
    forEachDifferentShard(before, [&](const Shard* now, const Shard* then) {
        for (const auto& [hash, entry] : now ? *now : none)
            if (const Entry* was = entryIn(then, entry->key, hash); !was || !sameJob(was->job, entry->job)) changed(entry->key);
        for (const auto& [hash, entry] : then ? *then : none)
            if (!entryIn(now, entry->key, hash)) changed(entry->key);
    });
}

bool LatestJobs::operator==(const LatestJobs& other) const {
    if (table_ == other.table_) return true;
    if (size_ != other.size_) return false;
    bool same = true;
    forEachDifferentShard(other, [&](const Shard* a, const Shard* b) {
        // The walk cannot be stopped early, so once a difference is found the remaining calls
        // return at once.
        if (!same) return;
        // A shard whose keys were all erased stays allocated, so it has to equal one that was
        // never made.
        const bool aEmpty = !a || a->empty(), bEmpty = !b || b->empty();
        if (aEmpty != bEmpty) same = false;
        if (aEmpty || !same) return;
        if (a->size() != b->size()) {
            same = false;
            return;
        }
        // Keys are unique within a shard, so with equal sizes, finding each key of `a` in `b`
        // leaves none over in `b`.
        for (const auto& [hash, entry] : *a)
            if (const Entry* theirs = entryIn(b, entry->key, hash); !theirs || !sameJob(theirs->job, entry->job)) same = false;
    });
    return same;
}

} // namespace shrinkwell
