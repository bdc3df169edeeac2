#pragma once
// Makes one thumbnail, off the main thread: files from the disk cache, else a frame grab, else a
// frame cut by ffmpeg; library assets from the library's stored thumbnail or a resource already on
// this computer, never downloaded.
// Every failure, cancellation included, is "no picture".
#include "appmodel/thumbnails/ThumbnailDiskCache.h"
#include "model/media/MediaSource.h"
#include "platform/image/Bitmap.h"
#include "runtime/Dates.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace shrinkwell::photos {
class PhotoLibrary;
}

namespace shrinkwell {

class ThumbnailMaker {
public:
    // An asset's pictures on this computer: its full-size resource and the library's small stored
    // thumbnail, either of which may be missing.
    struct LocalPicture {
        std::optional<std::filesystem::path> file;
        bool isVideo = false;
        std::optional<std::filesystem::path> thumbnail;
    };
    // Library identifier -> its local pictures; nothing when the asset has none here.
    using LibraryFiles = std::function<std::optional<LocalPicture>(const std::string& identifier)>;
    // The ffmpeg program; nothing when it is not installed.
    using FfmpegLocator = std::function<std::optional<std::filesystem::path>()>;

    ThumbnailMaker(std::shared_ptr<ThumbnailDiskCache> disk, LibraryFiles library = {}, FfmpegLocator ffmpeg = {});

    std::optional<Bitmap> make(const MediaSource& source, int side, const std::string& key, std::stop_token stop) const;

    // The file path: disk cache, frame grab, ffmpeg; a new frame is written to the disk cache.
    std::optional<Bitmap> fileThumbnail(const std::filesystem::path& file, int side, const std::string& key,
                                        std::stop_token stop) const;
    // One frame through ffmpeg, scaled to `width`: at 1 s, or the first frame of a shorter clip.
    std::optional<Bitmap> ffmpegFrame(const std::filesystem::path& file, int width, std::optional<Seconds> duration,
                                      std::stop_token stop) const;

    // The picture resource of an asset that is on this computer (the edited rendering before the
    // original, the video for video assets) and the photo's stored thumbnail, which remote-only
    // photos keep too.
    static LibraryFiles localFilesOf(std::shared_ptr<photos::PhotoLibrary> library);
    // The same for whichever library is the shared one when asked: the user may open another.
    static LibraryFiles localFilesOfSharedLibrary();

    const std::shared_ptr<ThumbnailDiskCache>& disk() const { return disk_; }

private:
    std::shared_ptr<ThumbnailDiskCache> disk_;
    LibraryFiles library_;
    FfmpegLocator ffmpeg_;
};

} // namespace shrinkwell
