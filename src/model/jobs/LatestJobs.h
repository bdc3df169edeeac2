#pragma once
// The latest job of each item key, as a value that copies in constant time, so the lists can take
// the queue's jobs with every change however many there are.
#include "model/jobs/ListedJob.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace shrinkwell {

// The keys are spread over fixed shards that copies share; a change copies the table of shards
// and the one shard it touches when another copy still holds them, and the jobs themselves are
// shared, so that copy costs a key and a pointer a job: a request of thousands that joins the
// queue slice by slice, while the lists hold a copy, touches most shards every slice. Copies may be
// read on other threads while the first is changed.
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
    using Shard = std::unordered_map<std::string, std::shared_ptr<const ListedJob>>;
    static constexpr std::size_t shardCount = 1024;
    using Table = std::array<std::shared_ptr<Shard>, shardCount>;

    static std::size_t shardOf(const std::string& key);
    const Shard* shard(std::size_t index) const { return table_ ? (*table_)[index].get() : nullptr; }
    Shard& writable(std::size_t index);

    std::shared_ptr<Table> table_; // shared by copies until one of them changes
    std::size_t size_ = 0;
};

} // namespace shrinkwell
