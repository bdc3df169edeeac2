#pragma once
// The time zone of an asset and its Live playback: read them, set them on an imported copy, and wait
// (bounded, on a PollClock) until the library shows the new state. Nothing here throws: a missing
// copy, a refused offset, a failed change or a deadline reached are reported in the result.
#include "library/PollClock.h"
#include "platform/photos/Asset.h"
#include "platform/photos/AssetResource.h"
#include "runtime/Dates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell::PhotoLibraryService {

// Seconds east of UTC of the zone the shot was taken in; absent without a creation date.
std::optional<std::int64_t> timeZoneOffset(const photos::Asset& asset);
// Sets the copy's zone and polls every 0.5 s until it shows or `timeout` passes. Returns the
// offset the copy shows at the end (absent when it shows none or is gone).
std::optional<std::int64_t> applyTimeZone(std::int64_t offset, TimePoint date, const std::string& copyIdentifier,
                                          Seconds timeout, PollClock& clock = PollClock::system());
// Turns Live off on the copy like on the original and polls every 0.2 s for up to 5 s. True when the
// copy is (or already was) no Live Photo at the end.
bool turnLiveOff(const std::string& copyIdentifier, const photos::Asset& original, PollClock& clock = PollClock::system());
// A still without the Live subtype that still has its paired video.
bool isLiveTurnedOff(const photos::Asset& asset, const std::vector<photos::AssetResource>& resources);

} // namespace shrinkwell::PhotoLibraryService

namespace shrinkwell::PhotoAssetExtras {

// False for a Live Photo; for a still, whether Live was turned off on it.
std::optional<bool> isLiveTurnedOff(const photos::Asset& asset);
std::optional<std::int64_t> liveVisibilityState(const photos::Asset& asset);

} // namespace shrinkwell::PhotoAssetExtras
