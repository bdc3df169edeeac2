#pragma once
// Writes the movie box of an assembled movie: each track's header, edits, references and sample
// tables, after the media data is in place.
#include "platform/mp4/BoxBuilder.h"
#include "platform/mp4/TrackPlan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell::MovieAssembler {

struct MovieContext {
    std::uint32_t timescale = 600;
    const Options* options = nullptr;
    std::vector<std::string>* warnings = nullptr;
    // The new id of the track a kept reference names, if that track is in the new movie.
    std::function<std::optional<std::int64_t>(const TrackPlan&, std::int64_t)> newIDOf;
};

// The movie box of the tracks; its header is the first file's, with the new duration and next
// track id.
std::vector<std::uint8_t> movieBox(const std::vector<TrackPlan>& tracks, const SourceMovie& first, const MovieContext& m);

// Copies a container, replacing the children `replace` handles (it returns false for the others).
void writeContainer(BoxBuilder& b, std::string_view type, ByteView payload,
                    const std::function<bool(const MovieStructure::Box&)>& replace);

} // namespace shrinkwell::MovieAssembler
