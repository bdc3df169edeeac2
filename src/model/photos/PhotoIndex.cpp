/*
 * Keeps the candidate list and the map of positions in step: an insertion replaces in place or
 * appends, and a removal fills the gap from the end.
 */
#include "model/photos/PhotoIndex.h"

#include <utility>

namespace shrinkwell {

PhotoIndex::PhotoIndex(std::vector<PhotoCandidate> candidates) : photos(std::move(candidates)) {
    positions.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) positions[photos[i].id] = i;
}

std::optional<PhotoCandidate> PhotoIndex::upsert(PhotoCandidate candidate) {
    if (auto it = positions.find(candidate.id); it != positions.end())
        return std::exchange(photos.change(it->second), std::move(candidate));
    // Must come before the append: the size is then still the new candidate's position, and its id
    // has not been moved away.
    positions[candidate.id] = photos.size();
    photos.push_back(std::move(candidate));
    return std::nullopt;
}

std::optional<PhotoCandidate> PhotoIndex::remove(const std::string& id) {
    auto it = positions.find(id);
    if (it == positions.end()) return std::nullopt;
    const std::size_t index = it->second;
    positions.erase(it);
    const std::size_t last = photos.size() - 1;
    // Removing position 1 of 4 puts the candidate from position 3 there; its entry is corrected
    // before the spare last element is dropped.
    PhotoCandidate removed = index == last ? photos.back() : std::exchange(photos.change(index), photos.back());
    if (index != last) positions[photos[index].id] = index;
    photos.pop_back();
    return removed;
}

} // namespace shrinkwell
