/*
 * Resolves stubs in three passes: gather the assets, read their resources in one batch, then build
 * one candidate per stub. Assets come from the scan store first and from a single fetch for the
 * rest. A position table links each identifier to its asset, which keeps the result aligned with
 * the stubs even when some are gone or repeated.
 */
#include "library/browse/PhotoResolution.h"

#include "library/PhotoLibraryService.h"
#include "library/browse/PhotoCandidates.h"
#include "library/browse/PhotoResourceBatch.h"
#include "library/browse/ScannedAssets.h"

#include <unordered_map>

namespace shrinkwell::PhotoLibraryService {

std::vector<std::optional<PhotoCandidate>> resolvePhotos(const std::vector<PhotoStub>& stubs) {
    std::vector<std::string> identifiers;
    identifiers.reserve(stubs.size());
    for (const auto& stub : stubs) identifiers.push_back(stub.id);
    // Taking removes the assets from the store, so resolving the same stubs again goes through the
    // fetch below.
    auto found = ScannedAssets::shared().take(identifiers);

    std::vector<std::string> missing;
    for (const auto& identifier : identifiers)
        if (!found.count(identifier)) missing.push_back(identifier);
    if (!missing.empty())
        for (auto& [identifier, asset] : assets(missing)) found.insert_or_assign(identifier, std::move(asset));

    // The found assets in the stubs' order, each once.
    std::vector<photos::Asset> ordered;
    ordered.reserve(found.size());
    std::unordered_map<std::string, std::size_t> position;
    for (const auto& identifier : identifiers) {
        auto it = found.find(identifier);
        // The repeat check also protects the move below, which empties the map's asset. For stubs
        // A, B, A with B gone, ordered holds A alone, and the result is A, absent, A.
        if (it == found.end() || position.count(identifier)) continue;
        position.emplace(identifier, ordered.size());
        ordered.push_back(std::move(it->second));
    }
    const auto batch = PhotoResourceBatch::resources(ordered);

    std::vector<std::optional<PhotoCandidate>> result;
    result.reserve(stubs.size());
    for (const auto& stub : stubs) {
        auto at = position.find(stub.id);
        if (at == position.end()) {
            result.emplace_back();
            continue;
        }
        const photos::Asset& asset = ordered[at->second];
        // An asset the batched answer leaves out is read on its own: it is still in the library, and
        // taking it for gone would drop it from the lists.
        const std::vector<photos::AssetResource>* listed = nullptr;
        if (batch)
            if (auto it = batch->find(stub.id); it != batch->end()) listed = &it->second;
        // An empty list from the batch counts as an answer and yields no candidate; only a missing
        // entry causes a separate read.
        auto candidate = listed ? photoCandidate(asset, *listed) : photoCandidate(asset, resources(asset));
        // The stub can only add a gain map: its flag is used when the asset reports none, and a
        // true value is kept.
        if (candidate && !candidate->hasGainMap) candidate->hasGainMap = stub.hasGainMap;
        result.push_back(std::move(candidate));
    }
    return result;
}

} // namespace shrinkwell::PhotoLibraryService
