#pragma once
// All photo candidates of the last scan, with their positions by identifier, so one photo can be
// replaced or dropped without searching the list.
#include "model/photos/PhotoCandidates.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace shrinkwell {

struct PhotoIndex {
    // Order means nothing after a removal. Copies share the candidates until one of them changes.
    PhotoCandidates photos;
    // Every entry points inside `photos` at the candidate with that identifier.
    std::unordered_map<std::string, std::size_t> positions;

    PhotoIndex() = default;
    // When an identifier occurs twice, the later one gets the entry; the earlier stays in `photos`.
    explicit PhotoIndex(std::vector<PhotoCandidate> candidates);

    // Replaces the candidate with the same identifier in place and returns it, or appends.
    std::optional<PhotoCandidate> upsert(PhotoCandidate candidate);
    // Moves the last candidate into the gap, so only that one changes position.
    std::optional<PhotoCandidate> remove(const std::string& id);

    bool operator==(const PhotoIndex&) const = default;
};

} // namespace shrinkwell
