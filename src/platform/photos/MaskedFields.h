#pragma once
// The old values of an asset that fetches still show while a fault plan holds back a deferred write.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace shrinkwell::photos {

struct MaskedFields {
    std::optional<std::int64_t> timeZoneOffset;
    bool maskTimeZone = false;
    int timeZoneFetches = 0;
    std::uint64_t subtypes = 0;
    std::int64_t liveState = 0;
    bool maskLive = false;
    int liveFetches = 0;
    bool maskEdit = false;
    int editFetches = 0;
};

// Asset uuid -> its masked fields.
using MaskedAssets = std::map<std::string, MaskedFields>;

} // namespace shrinkwell::photos
