#pragma once
// What a track's headers say about it beyond its samples: its dates, its language and the name of
// its media handler. A copy of a movie keeps these of its original's tracks.
#include "platform/mp4/MovieStructure.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell {

struct TrackHeaders {
    std::string handlerType;
    std::uint64_t created = 0, modified = 0; // the track header's, in seconds since 1904
    std::uint16_t language = 0;              // the media header's code
    std::string handlerName;                 // as stored (QuickTime counts its length in the first byte)

    // Each track's, in file order. Throws MovieStructure::ReadError.
    static std::vector<TrackHeaders> read(const std::filesystem::path& movie);
    // "und", "eng"…, or the number of an old Macintosh language code.
    std::string languageText() const;
    // The name without QuickTime's length byte or a terminating zero, made valid UTF-8.
    std::string nameText() const;

    bool operator==(const TrackHeaders&) const = default;
};

} // namespace shrinkwell
