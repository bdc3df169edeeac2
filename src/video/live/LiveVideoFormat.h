#pragma once
// The format of a movie's first video track as its first sample entry states it: what the pair
// checks compare and what the re-encode must keep.
#include "platform/mp4/MovieStructure.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct LiveVideoFormat {
    std::string sampleEntryType; // "avc1", "hvc1", "dvh1", ...
    std::int32_t width = 0;      // encoded size, before the track's transform
    std::int32_t height = 0;
    std::optional<std::vector<std::uint8_t>> ambientViewing; // the payload of an "amve" box
    std::optional<std::vector<std::uint8_t>> cleanAperture;  // the payload of a "clap" box
    // A Dolby Vision configuration ("dvcC", "dvvC" or "dvwC"), as phones add to an "hvc1" entry.
    bool dolbyVisionConfiguration = false;

    bool operator==(const LiveVideoFormat&) const = default;

    // Absent when the file cannot be read or has no video track with a sample entry.
    static std::optional<LiveVideoFormat> read(const std::filesystem::path& movie);

    // trak, mdia, minf, stbl, stsd and the first sample entry of the first video track in a movie
    // box's payload, outermost first; empty when there is none.
    static std::vector<MovieStructure::Box> entryChain(ByteView moovPayload);
};

} // namespace shrinkwell
