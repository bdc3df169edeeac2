#pragma once
// The scene-illuminance timed metadata of one stretch of an original, cut out with MP4Box (or our
// own assembler) so that an excerpt's reassembly can carry it. Never fails: without a usable cut
// the excerpt carries no timed metadata, and the note says what that may change.
#include "platform/mp4/MovieStructure.h"
#include "runtime/Dates.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct SampleTimedMetadata {
    std::filesystem::path source;   // the movie to take the tracks from
    std::vector<MovieTrack> tracks; // the tracks to carry
    std::optional<std::string> note;

    // Cuts `original` from `start` for `length` seconds into "segment.mov" in `scratch`, which
    // keeps it; the link MP4Box reads through is gone afterwards.
    static SampleTimedMetadata cut(const Toolchain& tools, const std::filesystem::path& original, Seconds start,
                                   Seconds length, const std::filesystem::path& scratch, std::stop_token token);

    // Of the tracks a copy would carry, those holding only scene-illuminance keys.
    static std::vector<MovieTrack> sceneIlluminance(const std::vector<MovieTrack>& carried);
    // "cut-source." + the original's extension as spelled, or "cut-source.mov" without one.
    static std::string linkName(const std::filesystem::path& original);
};

} // namespace shrinkwell
