#pragma once
// Edit lists: what stretch of its media a track shows where on the movie's timeline.
#include "platform/mp4/BoxBuilder.h"
#include "platform/mp4/MovieStructure.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace shrinkwell::MovieAssembler {

// One entry of an edit list: a stretch of the movie's timeline (in the movie's time scale) that
// shows the media from `mediaTime` (media ticks; -1 shows nothing) at `rate` (16.16).
struct Edit {
    std::uint64_t duration = 0;
    std::int64_t mediaTime = 0;
    std::uint32_t rate = 0x10000;
};

// The entries of an edit list box ("edts" payload), or nothing when they do not read.
std::optional<std::vector<Edit>> readEdits(ByteView edts);
// Writes an edit list; returns its length in the movie's time scale.
std::uint64_t writeEditList(BoxBuilder& b, const std::vector<Edit>& edits);
// Writes the edit list rescaled to the new movie's time scale; returns its length in that scale,
// or nothing when it could not be read (it is then left out).
std::optional<std::uint64_t> writeEdits(BoxBuilder& b, ByteView edts, std::uint32_t from, std::uint32_t to);
// The edits cut off after `limit` movie ticks; the same edits when they end before it.
std::vector<Edit> endedAt(std::vector<Edit> edits, std::uint64_t limit);

} // namespace shrinkwell::MovieAssembler
