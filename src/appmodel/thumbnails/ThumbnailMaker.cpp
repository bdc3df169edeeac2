/*
 * Makes a thumbnail for a file or a photo library item, and reports failures as an empty result.
 * Files go through fileThumbnail(), which tries the disk cache, then decodes a still or grabs a
 * video frame, with ffmpeg as the fallback for videos, and stores the result. Library items come
 * through the `library_` callback, which names locally available files; their pictures do not pass
 * through the disk cache. The stop token is checked between the costly steps, so abandoned work
 * ends early.
 */
#include "appmodel/thumbnails/ThumbnailMaker.h"

#include "library/PhotoLibraryService.h"
#include "platform/image/ImagePreview.h"
#include "platform/media/FrameGrab.h"
#include "platform/media/MediaAsset.h"
#include "platform/photos/PhotoLibrary.h"
#include "tools/Shell.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace shrinkwell {

namespace fs = std::filesystem;

namespace {

// Frames are cut at 1.8 times twice the side, so a tile on a dense screen stays sharp.
int frameSide(int side) { return int(2.0 * side * 1.8); }

// The file's own small preview where it stores one (a HEIC thumbnail item), as a tile needs; most files
// (JPEG, PNG, TIFF, raw) store none, so they are decoded at the tile's size.
std::optional<Bitmap> stillThumbnail(const fs::path& file, int side, std::stop_token stop) {
    // The requested size is 3.6 times the side, cut to a whole number: a side of 128 asks for 460.
    if (auto quick = ImagePreview::decode(file, frameSide(side), ImagePreview::Quality::quick, stop)) return quick;
    // An empty quick result may mean a stop rather than a missing preview, so the full decode is
    // not started blindly.
    if (stop.stop_requested()) return std::nullopt;
    return ImagePreview::decode(file, frameSide(side), ImagePreview::Quality::final, stop);
}

// A file that cannot be opened has no duration, which still leaves the ffmpeg route open.
std::optional<Seconds> durationOf(const fs::path& file) {
    try {
        return media::MediaAsset::open(file).duration();
    } catch (...) {
        return std::nullopt;
    }
}

// Judges by extension alone, ignoring case, so "clip.MOV" counts. A video under another extension
// is treated as a still and does not reach ffmpeg.
bool looksLikeVideo(const fs::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* known : {".mov", ".mp4", ".m4v", ".mkv", ".avi", ".webm", ".mts", ".m2ts", ".3gp", ".mpg", ".mpeg"})
        if (extension == known) return true;
    return false;
}

std::string uniqueName() {
    // One generator per thread needs no lock.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return text;
}

} // namespace

ThumbnailMaker::ThumbnailMaker(std::shared_ptr<ThumbnailDiskCache> disk, LibraryFiles library, FfmpegLocator ffmpeg)
    : disk_(std::move(disk)), library_(std::move(library)), ffmpeg_(std::move(ffmpeg)) {
    // The default searches again at each call, so an ffmpeg installed while the program runs can
    // be found.
    if (!ffmpeg_) ffmpeg_ = [] { return Shell::locate("ffmpeg", Shell::searchPaths()); };
}

std::optional<Bitmap> ThumbnailMaker::make(const MediaSource& source, int side, const std::string& key,
                                           std::stop_token stop) const {
    try {
        if (source.isFile()) return fileThumbnail(source.value, side, key, stop);
        if (!library_) return std::nullopt;
        const auto picture = library_(source.value);
        if (!picture || stop.stop_requested()) return std::nullopt;
        // The stored thumbnail is a small plain JPEG that needs no download, so it serves every side
        // it covers, decoded in full; a tinier one (of a tiny photo) still beats nothing when the
        // full-size resource is not here.
        if (picture->thumbnail && side <= photos::PhotoLibrary::thumbnailSide) {
            std::optional<Bitmap> small;
            // Has its own try so that a broken stored thumbnail falls through to the full-size
            // file instead of ending the request.
            try {
                small = ImagePreview::decode(*picture->thumbnail, frameSide(side), ImagePreview::Quality::final, stop);
            } catch (...) {
                small.reset();
            }
            if (stop.stop_requested()) return std::nullopt;
            // With a side of 120, a stored picture 60 pixels long is passed over when a file
            // exists and returned when none does.
            if (small && (std::max(small->width, small->height) >= side || !picture->file)) return small;
        }
        if (!picture->file) return std::nullopt;
        if (picture->isVideo) return media::FrameGrab::at(*picture->file, Seconds(0), frameSide(side), Seconds(2), stop);
        return stillThumbnail(*picture->file, side, stop);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Bitmap> ThumbnailMaker::fileThumbnail(const fs::path& file, int side, const std::string& key,
                                                    std::stop_token stop) const {
    // A pipe or a device has no picture, and ffmpeg would wait on one until its deadline.
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    // Named before decoding, so a file edited meanwhile is stored under its old attributes and the
    // edited file gets another name.
    const std::string name = ThumbnailDiskCache::entryName(file, key);
    if (disk_) {
        if (auto cached = disk_->load(name)) return cached;
    }
    std::optional<Bitmap> frame;
    std::optional<Seconds> duration;
    if (looksLikeVideo(file)) {
        duration = durationOf(file);
        // Zero, negative, infinite or NaN durations give no usable position, so the frame grab is
        // skipped and ffmpeg is tried.
        if (duration && std::isfinite(duration->count()) && *duration > Seconds::zero()) {
            try {
                // A tenth of the way in, at most 3 seconds: a 20 second clip is cut at 2 seconds,
                // a 60 second one at 3.
                frame = media::FrameGrab::at(file, std::min(*duration * 0.1, Seconds{3}), frameSide(side), Seconds(2), stop);
            } catch (...) {
                frame.reset();
            }
        }
        // Checked here so that a stopped request does not start an ffmpeg process.
        if (stop.stop_requested()) return std::nullopt;
        if (!frame) frame = ffmpegFrame(file, frameSide(side), duration, stop);
    } else {
        try {
            frame = stillThumbnail(file, side, stop);
        } catch (...) {
            frame.reset();
        }
        if (stop.stop_requested()) return std::nullopt;
    }
    if (!frame) return std::nullopt;
    // A failed store does not matter to the caller, who gets the frame regardless.
    if (disk_) disk_->store(name, *frame);
    return frame;
}

std::optional<Bitmap> ThumbnailMaker::ffmpegFrame(const fs::path& file, int width, std::optional<Seconds> duration,
                                                  std::stop_token stop) const {
    const auto ffmpeg = ffmpeg_();
    if (!ffmpeg) return std::nullopt;
    // The random part keeps thumbnails made at the same time from writing to one file.
    const fs::path output = fs::temp_directory_path() / ("Shrinkwell-thumb-" + uniqueName() + ".jpg");
    std::optional<Bitmap> frame;
    try {
        const auto result = Shell::run(*ffmpeg, media::FrameGrab::ffmpegArguments(file, width, duration, output),
                                       Shell::RunOptions{}, stop);
        // The decode gets an empty stop token, so a frame ffmpeg has already cut is read to the
        // end.
        if (result.exitCode == 0) frame = ImagePreview::decode(output, 0, ImagePreview::Quality::final, {});
    } catch (...) {
        frame.reset();
    }
    std::error_code error;
    // Placed after the catch so that it runs on success and failure alike. The error is ignored
    // because ffmpeg may have left no file.
    fs::remove(output, error);
    return frame;
}

// The returned function shares ownership of the library, which therefore lives at least as long as
// the function.
ThumbnailMaker::LibraryFiles ThumbnailMaker::localFilesOf(std::shared_ptr<photos::PhotoLibrary> library) {
    return [library = std::move(library)](const std::string& identifier) -> std::optional<LocalPicture> {
        try {
            const auto asset = library->asset(identifier);
            if (!asset) return std::nullopt;
            LocalPicture picture;
            picture.isVideo = asset->mediaType == photos::AssetMediaType::video;
            picture.thumbnail = library->thumbnail(identifier);
            // Full-size rendering (the edit) first, then the original of the same kind.
            const int preferred[2] = {picture.isVideo ? 6 : 5, picture.isVideo ? 2 : 1};
            const auto resources = library->resources(identifier);
            // The type loop is the outer one, so preference wins over the order of the resources:
            // a video takes a local 6 before a 2, a photo a 5 before a 1. Once a file is set, the
            // later matches are passed over.
            for (int type : preferred)
                for (const auto& resource : resources)
                    if (!picture.file && resource.type == type && resource.isLocallyAvailable())
                        picture.file = resource.localPath;
            // A thumbnail without a local file is still an answer, which make() can show.
            if (picture.file || picture.thumbnail) return picture;
        } catch (...) {
        }
        return std::nullopt;
    };
}

// Asks for the shared library at each call instead of holding one, so the result follows whatever
// library is available at that moment.
ThumbnailMaker::LibraryFiles ThumbnailMaker::localFilesOfSharedLibrary() {
    return [](const std::string& identifier) -> std::optional<LocalPicture> {
        auto library = PhotoLibraryService::sharedLibrary();
        if (!library) return std::nullopt;
        return localFilesOf(std::move(library))(identifier);
    };
}

} // namespace shrinkwell
