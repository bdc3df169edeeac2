#include "model/photos/PhotoIndex.h"

namespace shrinkwell {

PhotoIndex::PhotoIndex(std::vector<PhotoCandidate> candidates) : photos(std::move(candidates)) {
    positions.reserve(photos.size());
    for (std::size_t i = 0; i < photos.size(); ++i) positions[photos[i].id] = i;
}

std::optional<PhotoCandidate> PhotoIndex::upsert(PhotoCandidate candidate) {
    if (auto it = positions.find(candidate.id); it != positions.end()) {
        PhotoCandidate old = std::move(photos[it->second]);
        photos[it->second] = std::move(candidate);
        return old;
    }
    positions[candidate.id] = photos.size();
    photos.push_back(std::move(candidate));
    return std::nullopt;
}

std::optional<PhotoCandidate> PhotoIndex::remove(const std::string& id) {
    auto it = positions.find(id);
    if (it == positions.end()) return std::nullopt;
    const std::size_t index = it->second;
    positions.erase(it);
    PhotoCandidate removed = std::move(photos[index]);
    PhotoCandidate last = std::move(photos.back());
    photos.pop_back();
    if (index < photos.size()) {
        positions[last.id] = index;
        photos[index] = std::move(last);
    }
    return removed;
}

} // namespace shrinkwell
