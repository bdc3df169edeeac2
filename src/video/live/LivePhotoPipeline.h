#pragma once
// A Live Photo is a still and a short video that carry the same content identifier: the still in
// its Apple maker note (tag 0x0011), the video in its movie metadata. These readers find both and
// decide what a re-encoded video must carry. Nothing here keeps state or writes files.
#include "tools/Toolchain.h"

#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell::LivePhotoPipeline {

// The movie metadata key that pairs a video with its still.
inline constexpr const char* contentIdentifierKey = "com.apple.quicktime.content.identifier";

// What the video re-encode must do with the video's identifier.
struct Pairing {
    enum class Kind { setIdentifier, keepAsIs, noChange };
    Kind kind = Kind::noChange;
    std::string value; // setIdentifier: the photo's identifier; keepAsIs: the reason for the user

    static Pairing setIdentifier(std::string identifier) { return {Kind::setIdentifier, std::move(identifier)}; }
    static Pairing keepAsIs(std::string reason) { return {Kind::keepAsIs, std::move(reason)}; }
    static Pairing noChange() { return {}; }
    bool operator==(const Pairing&) const = default;
};

// The still's identifier, read with ExifTool from image 0's Apple maker note. Absent when the file
// cannot be read, has no such tag, or the tag holds something other than text. Synchronous.
std::optional<std::string> contentIdentifierOfPhoto(const Toolchain& tools, const std::filesystem::path& photo);

// The video's identifier: the first movie metadata item keyed contentIdentifierKey that holds
// text. Absent when the file cannot be read or has none.
std::optional<std::string> contentIdentifierOfVideo(const std::filesystem::path& video);

// Whether the pair is the one taken or the one an edit rendered.
enum class LiveVersion { original, edited };

// What must happen to the video's identifier. An empty photo identifier counts as absent; an empty
// video identifier is a value like any other. Pure.
Pairing pairing(const std::optional<std::string>& photoID, const std::optional<std::string>& videoID, LiveVersion version);

} // namespace shrinkwell::LivePhotoPipeline
