#pragma once
// The camera facts of one photo as the "Details" section shows them: camera, lens, exposure,
// colour profile and megapixels, formatted from what the original file's metadata says.
#include "model/media/MediaItem.h"
#include "platform/image/CameraFacts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace shrinkwell {

struct PhotoDetails {
    std::optional<std::string> camera;
    std::optional<std::string> lens;
    std::optional<std::string> exposure;
    std::optional<std::string> colorProfile;
    std::optional<std::string> megapixels;

    bool operator==(const PhotoDetails&) const = default;

    // Never fails: a missing fact leaves its field absent. The pixel size is the library's.
    static PhotoDetails format(const CameraFacts& facts, std::int64_t pixelWidth, std::int64_t pixelHeight);
    // "1/125 s" below half a second, "0.5 s" and "2.0 s" from there; none for 0 or less.
    static std::optional<std::string> exposureTime(double seconds);

    // Where a library photo's unedited original lies on this computer; none when it is not here.
    using LocateOriginal = std::function<std::optional<std::filesystem::path>(const std::string& identifier)>;
    static LocateOriginal libraryOriginals();

    // Blocks; call off the main thread. Reads the original of a library photo (never downloads):
    // through exiv2, else ExifTool when it is installed. None when the original is not on this
    // computer or cannot be read.
    static std::optional<PhotoDetails> load(const MediaItem& item, const LocateOriginal& locate);
};

} // namespace shrinkwell
