#pragma once
// Gathers the facts that name a saved original: for a Photos original from what the library said
// plus the camera and lens in its exported file; for a local video from its snapshot and the file.
// Nothing here throws: what cannot be read stays empty.
#include "model/jobs/EncodeJob.h"
#include "model/settings/OriginalsLayout.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shrinkwell::OriginalFactsReader {

struct CameraAndLens {
    std::optional<std::string> camera;
    std::optional<std::string> lens;
    bool operator==(const CameraAndLens&) const = default;
};

// Metadata entries in file order, as the container reader lists them (key, value).
using Tags = std::vector<std::pair<std::string, std::string>>;

// A camera label from a make and a model: the model alone for Apple or when it already names the
// brand, else the make's first word, a space and the model.
std::optional<std::string> cameraName(const std::optional<std::string>& make, const std::optional<std::string>& model);

// Camera and lens from the EXIF of an image, read without decoding pixels; none when the file is
// not a readable image (a movie, text, a damaged file).
std::optional<CameraAndLens> imageCamera(const std::filesystem::path& file);

// Camera and lens from a movie's container metadata, else the lens from its first video track.
CameraAndLens videoCamera(const std::filesystem::path& file);
// The same rules over tags already read: the container's, then the first video track's.
CameraAndLens videoCamera(const Tags& containerTags, const std::optional<Tags>& firstVideoTrackTags);

// The image reader's answer, or else the movie reader's.
CameraAndLens cameraOf(const std::filesystem::path& file);

// When the file system recorded the file's birth; none where it keeps no such date.
std::optional<TimePoint> fileCreationDate(const std::filesystem::path& file);

// Facts of a local video file queued with this snapshot.
OriginalFacts facts(const std::filesystem::path& localFile, const SourceSnapshot& snapshot);

// Facts of a Photos original from the library's import facts of its asset (`filename`,
// `creationDate`, `timeZoneOffset`, `isPhoto`, `mediaSubtypes`, `isFavorite`, `albums[].title`,
// `rating`, `pixelWidth`, `pixelHeight`), its local identifier, and the exported file that holds
// its camera and lens (none: camera and lens stay empty and no file is read).
template <typename PhotosSource>
OriginalFacts facts(const PhotosSource& source, const std::string& identifier,
                    const std::optional<std::filesystem::path>& cameraFile) {
    OriginalFacts f;
    f.originalName = source.filename;
    f.creationDate = source.creationDate;
    f.timeZoneOffset = source.timeZoneOffset;
    f.kind = OriginalFacts::kindFrom(!source.isPhoto, source.mediaSubtypes);
    f.isFavorite = source.isFavorite;
    for (const auto& album : source.albums) f.albums.push_back(album.title);
    if (cameraFile) {
        CameraAndLens found = cameraOf(*cameraFile);
        f.camera = std::move(found.camera);
        f.lens = std::move(found.lens);
    }
    f.rating = source.rating;
    f.pixelWidth = source.pixelWidth;
    f.pixelHeight = source.pixelHeight;
    f.photosIdentifier = identifier;
    return f;
}

} // namespace shrinkwell::OriginalFactsReader
