#pragma once
// Still frames of a video for the UI (thumbnails, the loupe, the result viewer), as the player shows
// them: through DisplayFrameConverter, so turned, fitted, tone-mapped and in sRGB.
//
// Times are seconds from the file's start (its earliest presentation time). Grabs run on worker
// threads; each opens the file for itself, so any number may run at once.
#include "platform/media/DisplayFrameConverter.h"
#include "runtime/Dates.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::media {

struct FrameGrab {
    // The frame shown at `time`, or, when `tolerance` is above zero, the first decoded frame within
    // `tolerance` of it (usually the key frame before it, which spares decoding). Past the end: the
    // last frame. `maxSide` 0 keeps the shown size. Nothing when the file has no video that decodes
    // here. The stop token is checked between packets: CancelledError.
    static std::optional<Bitmap> at(const std::filesystem::path& file, Seconds time, int maxSide, Seconds tolerance,
                                    std::stop_token token);

    // The shown size of the first frame (display matrix and pixel aspect applied), or nothing when
    // no frame decodes. CancelledError when stopped.
    static std::optional<ShownSize> firstFrameSize(const std::filesystem::path& file, std::stop_token token);

    // The arguments after the ffmpeg program for cutting one frame, scaled to `width`, into the
    // image file `output`, for files that this layer cannot grab from: the frame at 1 s, or the
    // first frame when the duration is unknown or shorter than 1 s (a seek past the end cuts none).
    static std::vector<std::string> ffmpegArguments(const std::filesystem::path& input, int width,
                                                    std::optional<Seconds> duration, const std::filesystem::path& output);
};

} // namespace shrinkwell::media
