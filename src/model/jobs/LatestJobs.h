#pragma once
// The latest job of each item key, as a value that copies in constant time, so the lists can take
// the queue's jobs with every change however many there are.
#include "model/jobs/ListedJob.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shrinkwell {

// The keys are spread over fixed shards that copies share, in two levels: a change copies the
// table and the group of shard pointers it touches when another copy still holds them, and the one
// small shard; each key and its job are shared, so that copy is one block of a pointer for each of
// the few keys of that shard. A request of thousands that joins the queue slice by slice while the
// lists hold a copy, or a Clear of thousands, touches as many small shards, not every key of a
// long list. Copies may be read on other threads while the first is changed.
class LatestJobs {
public:
    const ListedJob* find(const std::string& key) const;
    // Keeps what the lists read of the job (ListedJob).
    void insert_or_assign(const std::string& key, const EncodeJob& job);
    // Throws std::out_of_range when the key has no job.
    const ListedJob& at(const std::string& key) const;
    void erase(const std::string& key);
    void clear();
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Each key whose job differs from the one in `before` (or is there in only one); shards both
    // still share are skipped, so this costs what changed.
    void forEachChange(const LatestJobs& before, const std::function<void(const std::string&)>& changed) const;

    bool operator==(const LatestJobs& other) const;

private:
    struct Entry {
        std::string key;
        ListedJob job;
    };
    // An entry beside its key's hash, so that a look for a key reads only the entry it finds.
    struct Slot {
        std::size_t hash = 0;
        std::shared_ptr<const Entry> entry;
    };
    // A few keys each, found by a look at each: a copy is one allocation, without a key's text.
    using Shard = std::vector<Slot>;
    // 16,384 shards: about six keys each at 100,000 items.
    static constexpr std::size_t groupCount = 128;
    static constexpr std::size_t shardsPerGroup = 128;
    using Group = std::array<std::shared_ptr<Shard>, shardsPerGroup>;
    using Table = std::array<std::shared_ptr<Group>, groupCount>;
    struct Place {
        std::size_t hash = 0; // the key's
        std::size_t group = 0;
        std::size_t shard = 0;
    };

    static Place placeOf(const std::string& key);
    static const Entry* entryIn(const Shard* shard, const std::string& key, std::size_t hash);
    const Group* group(std::size_t index) const { return table_ ? (*table_)[index].get() : nullptr; }
    static const Shard* shardIn(const Group* group, std::size_t index) { return group ? (*group)[index].get() : nullptr; }
    const Shard* shard(Place place) const { return shardIn(group(place.group), place.shard); }
    Shard& writable(Place place);
    // Calls `each` with the shards of this and `other` at each place where they differ.
    void forEachDifferentShard(const LatestJobs& other, const std::function<void(const Shard*, const Shard*)>& each) const;

    std::shared_ptr<Table> table_; // shared by copies until one of them changes
    std::size_t size_ = 0;
};

} // namespace shrinkwell
