#include "model/jobs/LatestJobs.h"

#include <stdexcept>

namespace shrinkwell {

namespace {

bool sameJob(const ListedJob& a, const ListedJob& b) { return &a == &b || a == b; }

} // namespace

std::size_t LatestJobs::shardOf(const std::string& key) { return std::hash<std::string>{}(key) % shardCount; }

// A table or shard that only this value holds is changed in place; one that a copy shares is
// copied first. A count of one cannot rise meanwhile: only this value could copy it.
LatestJobs::Shard& LatestJobs::writable(std::size_t index) {
    if (!table_) table_ = std::make_shared<Table>();
    else if (table_.use_count() > 1) table_ = std::make_shared<Table>(*table_);
    auto& shard = (*table_)[index];
    if (!shard) shard = std::make_shared<Shard>();
    else if (shard.use_count() > 1) shard = std::make_shared<Shard>(*shard);
    return *shard;
}

const ListedJob* LatestJobs::find(const std::string& key) const {
    const Shard* s = shard(shardOf(key));
    if (!s) return nullptr;
    auto at = s->find(key);
    return at == s->end() ? nullptr : at->second.get();
}

const ListedJob& LatestJobs::at(const std::string& key) const {
    if (const ListedJob* job = find(key)) return *job;
    throw std::out_of_range("no job for " + key);
}

void LatestJobs::insert_or_assign(const std::string& key, const EncodeJob& job) {
    auto [at, added] = writable(shardOf(key)).insert_or_assign(key, std::make_shared<const ListedJob>(ListedJob::of(job)));
    if (added) ++size_;
}

void LatestJobs::erase(const std::string& key) {
    const std::size_t index = shardOf(key);
    const Shard* s = shard(index);
    if (!s || !s->contains(key)) return;
    writable(index).erase(key);
    --size_;
}

void LatestJobs::clear() {
    table_.reset();
    size_ = 0;
}

void LatestJobs::forEachChange(const LatestJobs& before, const std::function<void(const std::string&)>& changed) const {
    if (table_ == before.table_) return;
    static const Shard none;
    for (std::size_t i = 0; i < shardCount; ++i) {
        const Shard* now = shard(i);
        const Shard* then = before.shard(i);
        if (now == then) continue;
        const Shard& a = now ? *now : none;
        const Shard& b = then ? *then : none;
        for (const auto& [key, job] : a)
            if (auto at = b.find(key); at == b.end() || !sameJob(*at->second, *job)) changed(key);
        for (const auto& [key, job] : b)
            if (!a.contains(key)) changed(key);
    }
}

bool LatestJobs::operator==(const LatestJobs& other) const {
    if (table_ == other.table_) return true;
    if (size_ != other.size_) return false;
    for (std::size_t i = 0; i < shardCount; ++i) {
        const Shard* a = shard(i);
        const Shard* b = other.shard(i);
        if (a == b) continue;
        const bool aEmpty = !a || a->empty(), bEmpty = !b || b->empty();
        if (aEmpty != bEmpty) return false;
        if (aEmpty) continue;
        if (a->size() != b->size()) return false;
        for (const auto& [key, job] : *a)
            if (auto at = b->find(key); at == b->end() || !sameJob(*at->second, *job)) return false;
    }
    return true;
}

} // namespace shrinkwell
