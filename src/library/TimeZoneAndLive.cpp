/*
 * Writes a time zone or a Live state to an imported copy, then looks at the copy until the change
 * shows or a deadline passes. Both writers go through change, which turns a thrown standard
 * exception into false, and each look is a new fetch by identifier rather than a reread of the
 * first result. The remaining functions only interpret an asset's fields or its resources and wait
 * for nothing.
 */
#include "library/TimeZoneAndLive.h"

#include "library/PhotoLibraryService.h"
#include "model/media/MediaKind.h"

#include <algorithm>
#include <cstdlib>

namespace shrinkwell::PhotoLibraryService {

namespace {

// The widest offset a time zone can have.
constexpr std::int64_t maximumOffset = 18 * 3600;

std::optional<photos::Asset> fetch(const std::string& identifier) {
    auto library = sharedLibrary();
    if (!library) return std::nullopt;
    return library->asset(identifier);
}

// None covers three cases alike: no library, no such copy, and a copy without a creation date.
std::optional<std::int64_t> currentOffset(const std::string& identifier) {
    auto copy = fetch(identifier);
    return copy ? timeZoneOffset(*copy) : std::nullopt;
}

bool change(const std::function<void(photos::LibraryChanges&)>& block) {
    auto library = sharedLibrary();
    if (!library) return false;
    try {
        library->performChanges(block);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

std::optional<std::int64_t> timeZoneOffset(const photos::Asset& asset) {
    // An undated asset reports no zone even if it carries an offset.
    if (!asset.creationDate) return std::nullopt;
    return asset.timeZoneOffset;
}

std::optional<std::int64_t> applyTimeZone(std::int64_t offset, TimePoint date, const std::string& copyIdentifier, Seconds timeout,
                                          PollClock& clock) {
    auto copy = fetch(copyIdentifier);
    if (!copy) return std::nullopt;
    const auto current = timeZoneOffset(*copy);
    if (current == offset) return current;
    // The limit holds for either sign: 68400 (19 hours) exceeds 64800, so nothing is written and
    // the present offset is returned.
    if (std::llabs(offset) > maximumOffset) return current;
    bool changed = change([&](photos::LibraryChanges& changes) {
        auto& update = changes.changeAsset(copyIdentifier);
        update.timeZoneOffset = offset;
        update.timeZoneDate = date;
    });
    if (!changed) return currentOffset(copyIdentifier);
    const auto deadline = clock.now() + timeout;
    while (true) {
        // Reading before testing the deadline gives at least one look after the change, even with
        // a zero timeout. With a timeout of 1 s and exact sleeps, the looks come at 0, 0.5 and 1
        // s.
        const auto shown = currentOffset(copyIdentifier);
        if (shown == offset) return shown;
        if (clock.now() >= deadline) return shown;
        clock.sleep(PollClock::Duration(0.5));
    }
}

bool turnLiveOff(const std::string& copyIdentifier, const photos::Asset& original, PollClock& clock) {
    auto copy = fetch(copyIdentifier);
    if (!copy) return false;
    if (!(copy->mediaSubtypes & photos::Subtype::live)) return true;
    // Our library always takes a visibility state; a value of 0 would mean "plays", so an original
    // that reports none gets the plain "off" state.
    const std::int64_t state = original.liveVisibilityState != 0 ? original.liveVisibilityState : 1;
    bool changed = change([&](photos::LibraryChanges& changes) { changes.changeAsset(copyIdentifier).liveVisibilityState = state; });
    if (!changed) return false;
    const auto deadline = clock.now() + PollClock::Duration(5.0);
    while (clock.now() < deadline) {
        auto fresh = fetch(copyIdentifier);
        // A failed fetch counts as not yet changed, so polling goes on until the deadline.
        if (fresh && !(fresh->mediaSubtypes & photos::Subtype::live)) return true;
        clock.sleep(PollClock::Duration(0.2));
    }
    return false;
}

bool isLiveTurnedOff(const photos::Asset& asset, const std::vector<photos::AssetResource>& resources) {
    if (asset.mediaSubtypes & photos::Subtype::live) return false;
    // The remaining paired video tells such a still from an ordinary photo, which has neither the
    // subtype nor the video.
    return std::any_of(resources.begin(), resources.end(), [](const auto& r) { return r.type == ResourceType::pairedVideo; });
}

} // namespace shrinkwell::PhotoLibraryService

namespace shrinkwell::PhotoAssetExtras {

std::optional<bool> isLiveTurnedOff(const photos::Asset& asset) {
    if (asset.mediaType != photos::AssetMediaType::image) return std::nullopt;
    if (asset.mediaSubtypes & photos::Subtype::live) return false;
    // Asks the asset itself, so no resource list is needed here.
    return asset.isLiveTurnedOff();
}

std::optional<std::int64_t> liveVisibilityState(const photos::Asset& asset) {
    if (asset.mediaType != photos::AssetMediaType::image) return std::nullopt;
    return asset.liveVisibilityState;
}

} // namespace shrinkwell::PhotoAssetExtras
