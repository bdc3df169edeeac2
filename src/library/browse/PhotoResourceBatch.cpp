/*
 * Runs the batched resource read and decides whether its answers may be used. A call starts from a
 * snapshot of the shared function and state, does the slow work unlocked, and locks again to
 * record the outcome. While untested, a batch is compared with single reads before it is returned;
 * several threads may do so at once.
 */
#include "library/browse/PhotoResourceBatch.h"

#include "library/PhotoLibraryService.h"

#include <algorithm>
#include <mutex>

namespace shrinkwell::PhotoResourceBatch {

namespace {

std::optional<ResourceMap> libraryCall(const std::vector<photos::Asset>& assets) {
    auto library = PhotoLibraryService::sharedLibrary();
    if (!library) return std::nullopt;
    std::vector<std::string> identifiers;
    identifiers.reserve(assets.size());
    for (const auto& asset : assets) identifiers.push_back(asset.localIdentifier);
    auto lists = library->resources(identifiers);
    ResourceMap result;
    result.reserve(lists.size());
    // Lists are matched to identifiers by position, so the library must answer in the order asked
    // and with no more lists than identifiers.
    for (std::size_t i = 0; i < lists.size(); ++i) result.insert_or_assign(identifiers[i], std::move(lists[i]));
    return result;
}

struct Shared {
    std::mutex mutex;
    Call call = libraryCall;
    State state = State::untested;
};

Shared& shared() {
    static Shared instance;
    return instance;
}

// Takes the mutex itself, so it must not be called with the lock held. Only setCall leads out of
// the disabled state.
void disable() {
    std::lock_guard lock(shared().mutex);
    shared().state = State::disabled;
}

} // namespace

std::optional<ResourceMap> resources(const std::vector<photos::Asset>& assets) {
    Call call;
    State seen;
    {
        std::lock_guard lock(shared().mutex);
        call = shared().call;
        seen = shared().state;
    }
    // An empty chunk returns here without touching the state, since it would prove nothing about
    // the batched call.
    if (!call || assets.empty() || seen == State::disabled) return std::nullopt;
    // The call and the comparison run outside the lock; the first failure wins over a later success.
    auto result = call(assets);
    if (!result) {
        disable();
        return std::nullopt;
    }
    if (seen == State::verified) return result;
    // A chunk of 40 assets has its first 25 compared; a chunk of 10 is compared whole.
    const std::size_t compared = std::min(assets.size(), comparedAssets);
    for (std::size_t i = 0; i < compared; ++i) {
        auto received = result->find(assets[i].localIdentifier);
        const auto expected = signature(PhotoLibraryService::resources(assets[i]));
        // An asset missing from the answer is treated as an empty list, so it agrees only if the
        // single read finds no resources either.
        if (expected != signature(received == result->end() ? std::vector<photos::AssetResource>{} : received->second)) {
            disable();
            return std::nullopt;
        }
    }
    std::lock_guard lock(shared().mutex);
    // The state is read again because another thread may have disabled batching meanwhile; this
    // result is still returned, having passed its own comparison.
    if (shared().state == State::untested) shared().state = State::verified;
    return result;
}

std::vector<std::string> signature(const std::vector<photos::AssetResource>& resources) {
    std::vector<std::string> keys;
    keys.reserve(resources.size());
    for (const auto& r : resources)
        keys.push_back(std::to_string(r.type) + ":" + std::to_string(PhotoLibraryService::knownFileSize(r).value_or(-1)) + ":" +
                       r.originalFilename);
    // Sorting makes lists in different orders compare equal, while repeated entries still count.
    std::sort(keys.begin(), keys.end());
    return keys;
}

State state() {
    std::lock_guard lock(shared().mutex);
    return shared().state;
}

void setCall(Call call) {
    std::lock_guard lock(shared().mutex);
    shared().call = std::move(call);
    shared().state = State::untested;
}

void resetForTesting() { setCall(libraryCall); }

} // namespace shrinkwell::PhotoResourceBatch
