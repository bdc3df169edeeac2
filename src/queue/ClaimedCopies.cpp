/*
 * Works in two passes: the first marks each copy named by jobs of different sources, the second
 * collects the places of all jobs naming a marked copy.
 */
#include "queue/ClaimedCopies.h"

#include <string_view>
#include <unordered_map>

namespace shrinkwell::ClaimedCopies {

std::vector<std::size_t> sharedWithOtherItems(JobsView jobs) {
    constexpr std::size_t shared = SIZE_MAX; // named by jobs of two items
    std::unordered_map<std::string_view, std::size_t> firstNaming; // copy: the first job naming it
    std::size_t place = 0;
    for (const auto& job : jobs) {
        if (const auto& copy = job.result.importedAssetIdentifier) {
            const auto [named, added] = firstNaming.try_emplace(*copy, place);
            // Comparing with the first job is enough: if no later source differs from it, all
            // agree. The marker is ruled out before the value serves as an index.
            if (!added && named->second != shared && jobs[named->second].source != job.source) named->second = shared;
        }
        ++place;
    }
    std::vector<std::size_t> places;
    place = 0;
    for (const auto& job : jobs) {
        if (const auto& copy = job.result.importedAssetIdentifier; copy && firstNaming.at(*copy) == shared)
            places.push_back(place);
        ++place;
    }
    return places;
}

} // namespace shrinkwell::ClaimedCopies
