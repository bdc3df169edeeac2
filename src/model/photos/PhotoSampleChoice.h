#pragma once
// Which photos of a library are measured to learn each group's ratio: a seeded shuffle per group,
// so the same photo list always gives the same samples.
#include "model/photos/PhotoEstimateGroup.h"
#include "runtime/SeededGenerator.h"

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace shrinkwell::PhotoEstimator {

// "PBSAMPLE" read as a big-endian 64-bit number: the seed of every measuring run.
inline constexpr std::uint64_t samplingSeed = 0x504253414D504C45ull;

// The groups in ascending order of their raw names: heic, jpegLarge, jpegMedium, jpegSmall,
// livePhoto, png, raw, tiff. Draws are taken group by group in this order.
const std::vector<PhotoEstimateGroup>& groupsByRawName();

// Shuffles in place with n - 1 bounded draws (none for fewer than two items).
template <class Item>
void shuffle(std::vector<Item>& items, SeededGenerator& generator) {
    std::size_t n = items.size();
    for (std::size_t i = 0; n > 1; ++i, --n) {
        const auto k = static_cast<std::size_t>(generator.below(n));
        if (k != 0) std::swap(items[i], items[i + k]);
    }
}

// Per group, at most `limit` of its items in shuffled order; groups without items have no entry.
// Items without a group take no part. One generator serves every group, in raw-name order, so
// adding a photo to a group changes the draws of the groups after it.
template <class Item, class GroupOf>
std::map<PhotoEstimateGroup, std::vector<Item>> samples(const std::vector<Item>& items, GroupOf groupOf,
                                                        std::size_t limit, SeededGenerator& generator) {
    std::map<PhotoEstimateGroup, std::vector<Item>> byGroup;
    for (const Item& item : items)
        if (std::optional<PhotoEstimateGroup> group = groupOf(item)) byGroup[*group].push_back(item);
    for (PhotoEstimateGroup group : groupsByRawName()) {
        auto it = byGroup.find(group);
        if (it == byGroup.end()) continue;
        shuffle(it->second, generator);
        if (it->second.size() > limit) it->second.resize(limit);
    }
    return byGroup;
}

} // namespace shrinkwell::PhotoEstimator
