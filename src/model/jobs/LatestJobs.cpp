#include "model/jobs/LatestJobs.h"

#include <stdexcept>

namespace shrinkwell {

namespace {

bool sameJob(const ListedJob& a, const ListedJob& b) { return &a == &b || a == b; }

} // namespace

LatestJobs::Place LatestJobs::placeOf(const std::string& key) {
    const std::size_t at = std::hash<std::string>{}(key) % (groupCount * shardsPerGroup);
    return {at / shardsPerGroup, at % shardsPerGroup};
}

// A table, group or shard that only this value holds is changed in place; one that a copy shares
// is copied first. A count of one cannot rise meanwhile: only this value could copy it.
LatestJobs::Shard& LatestJobs::writable(Place place) {
    if (!table_) table_ = std::make_shared<Table>();
    else if (table_.use_count() > 1) table_ = std::make_shared<Table>(*table_);
    auto& group = (*table_)[place.group];
    if (!group) group = std::make_shared<Group>();
    else if (group.use_count() > 1) group = std::make_shared<Group>(*group);
    auto& shard = (*group)[place.shard];
    if (!shard) shard = std::make_shared<Shard>();
    else if (shard.use_count() > 1) shard = std::make_shared<Shard>(*shard);
    return *shard;
}

const ListedJob* LatestJobs::find(const std::string& key) const {
    const Shard* s = shard(placeOf(key));
    if (!s) return nullptr;
    auto at = s->find(key);
    return at == s->end() ? nullptr : at->second.get();
}

const ListedJob& LatestJobs::at(const std::string& key) const {
    if (const ListedJob* job = find(key)) return *job;
    throw std::out_of_range("no job for " + key);
}

void LatestJobs::insert_or_assign(const std::string& key, const EncodeJob& job) {
    auto [at, added] = writable(placeOf(key)).insert_or_assign(key, std::make_shared<const ListedJob>(ListedJob::of(job)));
    if (added) ++size_;
}

void LatestJobs::erase(const std::string& key) {
    const Place place = placeOf(key);
    const Shard* s = shard(place);
    if (!s || !s->contains(key)) return;
    writable(place).erase(key);
    --size_;
}

void LatestJobs::clear() {
    table_.reset();
    size_ = 0;
}

void LatestJobs::forEachDifferentShard(const LatestJobs& other,
                                       const std::function<void(const Shard*, const Shard*)>& each) const {
    if (table_ == other.table_) return;
    for (std::size_t g = 0; g < groupCount; ++g) {
        const Group* mine = group(g);
        const Group* theirs = other.group(g);
        if (mine == theirs) continue;
        for (std::size_t i = 0; i < shardsPerGroup; ++i)
            if (const Shard *a = shardIn(mine, i), *b = shardIn(theirs, i); a != b) each(a, b);
    }
}

void LatestJobs::forEachChange(const LatestJobs& before, const std::function<void(const std::string&)>& changed) const {
    static const Shard none;
    forEachDifferentShard(before, [&](const Shard* now, const Shard* then) {
        const Shard& a = now ? *now : none;
        const Shard& b = then ? *then : none;
        for (const auto& [key, job] : a)
            if (auto at = b.find(key); at == b.end() || !sameJob(*at->second, *job)) changed(key);
        for (const auto& [key, job] : b)
            if (!a.contains(key)) changed(key);
    });
}

bool LatestJobs::operator==(const LatestJobs& other) const {
    if (table_ == other.table_) return true;
    if (size_ != other.size_) return false;
    bool same = true;
    forEachDifferentShard(other, [&](const Shard* a, const Shard* b) {
        if (!same) return;
        const bool aEmpty = !a || a->empty(), bEmpty = !b || b->empty();
        if (aEmpty != bEmpty) same = false;
        if (aEmpty || !same) return;
        if (a->size() != b->size()) {
            same = false;
            return;
        }
        for (const auto& [key, job] : *a)
            if (auto at = b->find(key); at == b->end() || !sameJob(*at->second, *job)) same = false;
    });
    return same;
}

} // namespace shrinkwell
