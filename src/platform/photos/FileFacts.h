#pragma once
// What a media file says about itself, read the way an import reads it: kind, displayed size,
// duration, frame rate, HDR, gain map, the Live Photo pairing key, dates, place and keywords.
// Images are read with exiv2 and libheif, movies with libavformat, all in-process.
#include "platform/photos/Asset.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell::photos {

struct FileFacts {
    AssetMediaType mediaType = AssetMediaType::unknown; // unknown: not a readable photo or video
    std::string uniformTypeIdentifier;
    bool isRAW = false;
    std::int64_t pixelWidth = 0; // displayed: orientation applied
    std::int64_t pixelHeight = 0;
    Seconds duration{0};
    std::optional<double> frameRate;
    bool isHDRVideo = false;     // HLG or PQ transfer
    bool isCinematic = false;
    bool isScreenshot = false;
    std::optional<double> hdrGain; // images: > 0 with a gain map, 0 without; absent when not known
    std::uint64_t photoSubtypes = 0; // images: panorama, merged HDR and depth effect, as the camera marked them
    std::string contentIdentifier;
    std::optional<TimePoint> creationDate;
    std::optional<std::int64_t> timeZoneOffset;
    std::optional<Location> location;
    std::vector<std::string> keywords;

    bool isReadable() const { return mediaType != AssetMediaType::unknown; }
};

// Never throws: a file that cannot be read gives facts with an unknown media type.
FileFacts readFileFacts(const std::filesystem::path& file);

// The type identifier of a file name's extension ("public.jpeg" for .JPG); empty when unknown.
std::string typeIdentifierForExtension(const std::filesystem::path& name);
// The usual extension of a type identifier ("HEIC", "JPG", "MOV"); empty when unknown.
std::string extensionForTypeIdentifier(const std::string& uniformTypeIdentifier);
bool isRAWTypeIdentifier(const std::string& uniformTypeIdentifier);
bool isMovieTypeIdentifier(const std::string& uniformTypeIdentifier);

// "+27.1281+100.2508/" and the like; absent when the text is no ISO 6709 point.
std::optional<Location> parseISO6709(const std::string& text);

} // namespace shrinkwell::photos
