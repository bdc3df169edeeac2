#pragma once
// The sort of one media list and its stored form ("size.asc").
#include "runtime/RawEnum.h"

#include <optional>
#include <string>
#include <string_view>

namespace shrinkwell {

enum class MediaSortKey { name, date, duration, resolution, frameRate, codec, size, estimated, savings, status };
SHRINKWELL_RAW_ENUM(MediaSortKey, {MediaSortKey::name, "name"}, {MediaSortKey::date, "date"},
                    {MediaSortKey::duration, "duration"}, {MediaSortKey::resolution, "resolution"},
                    {MediaSortKey::frameRate, "frameRate"}, {MediaSortKey::codec, "codec"},
                    {MediaSortKey::size, "size"}, {MediaSortKey::estimated, "estimated"},
                    {MediaSortKey::savings, "savings"}, {MediaSortKey::status, "status"})

struct MediaSort {
    MediaSortKey key = MediaSortKey::date;
    bool ascending = false;

    // "<key>.asc" or "<key>.desc". Any second piece but "asc" reads as descending; nothing for a
    // text that is not two pieces around a "." with a known key first.
    static std::optional<MediaSort> fromStorageValue(std::string_view text);
    std::string storageValue() const;

    bool operator==(const MediaSort&) const = default;
};

} // namespace shrinkwell
