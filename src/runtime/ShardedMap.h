#pragma once
// A hash map spread over a fixed number of smaller maps, so that growing rehashes one of them at a
// time: a map of hundreds of thousands of keys that grows by a few each turn never relinks them all
// in one piece of the main thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

namespace shrinkwell {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class ShardedMap {
public:
    // None when the key is not in the map.
    Value* find(const Key& key) {
        auto& shard = shards_[shardOf(key)];
        auto it = shard.find(key);
        return it == shard.end() ? nullptr : &it->second;
    }
    const Value* find(const Key& key) const {
        const auto& shard = shards_[shardOf(key)];
        auto it = shard.find(key);
        return it == shard.end() ? nullptr : &it->second;
    }
    bool contains(const Key& key) const { return shards_[shardOf(key)].contains(key); }
    Value& operator[](const Key& key) { return shards_[shardOf(key)][key]; }
    void insert_or_assign(const Key& key, Value value) { shards_[shardOf(key)].insert_or_assign(key, std::move(value)); }
    void erase(const Key& key) { shards_[shardOf(key)].erase(key); }
    void clear() {
        for (auto& shard : shards_) shard.clear();
    }
    // Calls `change` with every value, in no order: cheaper than a lookup per key.
    template <typename Change>
    void changeEach(Change&& change) {
        for (auto& shard : shards_)
            for (auto& entry : shard) change(entry.second);
    }
    // Room for `count` keys in all, spread evenly.
    void reserve(std::size_t count) {
        for (auto& shard : shards_) shard.reserve(count / shardCount + 1);
    }

private:
    static constexpr std::size_t shardBits = 8;
    static constexpr std::size_t shardCount = std::size_t(1) << shardBits;
    using Shard = std::unordered_map<Key, Value, Hash>;

    // The top bits of a multiplied hash, so the shard does not follow the bucket a shard picks.
    static std::size_t shardOf(const Key& key) {
        const std::uint64_t mixed = std::uint64_t(Hash{}(key)) * 0x9E3779B97F4A7C15ull;
        return std::size_t(mixed >> (64 - shardBits));
    }

    std::array<Shard, shardCount> shards_;
};

} // namespace shrinkwell
