#pragma once
// The stretches of the original that a quality search samples, each decoded once in the search's
// work folder, so that every setting's encode and score read it instead of decoding the original
// again from the key frame before the stretch. A window keeps the original's pixels, pixel format,
// range and frame times exactly; it starts at the sample's first frame and restarts the time at zero.
// Most windows are raw pictures (NUT), which cost nothing to write or read again; they are stored
// upright, as the encodes turn them, and carry no range or colour tags, so a full-range source, one
// whose encodes keep its frames as stored with a turn, and the JPEG-range formats get a lossless
// movie instead (H.264 at quantiser 0 in QuickTime, with the range, colour tags and turn).
// Sources neither holds exactly (alpha, 12 bits, odd sides with halved chroma) get none and are
// read from the original as before. The windows live as long as the work folder.
#include "model/media/ProbeResult.h"
#include "video/transcode/X265Arguments.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct Transcoder;

class SampleWindows {
public:
    // `seconds`: the length of all windows together; `extra`: seconds kept past each stretch,
    // for encoders that may end a frame late. Reads the original directly when the windows would
    // leave less than a gigabyte free in `folder`.
    // `frames`: how the sample encodes orient the source's frames.
    SampleWindows(const Transcoder& transcoder, std::filesystem::path source, const ProbeResult& info,
                  std::filesystem::path folder, double seconds, double extra,
                  FrameOrientation frames = FrameOrientation::asStored);

    // Reads the original directly: no window is ever made.
    static SampleWindows direct(const Transcoder& transcoder, std::filesystem::path source,
                                std::filesystem::path folder);

    // The window of sample `index` (its stretch: `start`, none for the whole clip, and `length`),
    // decoded on first use; none when the source is read directly. Safe to call from any thread.
    // One caller per index at a time. A window that ffmpeg fails to make turns this and every
    // later window into none. Throws AdaptiveQualityError when the disk is full, or CancelledError.
    std::optional<std::filesystem::path> window(size_t index, std::optional<double> start, double length,
                                                std::stop_token token);

    const std::filesystem::path& folder() const { return folder_; }
    bool decodesOnce() const { return decodesOnce_.load(); }

    // The seek to a sample that starts at a frame: just before it, so that rounding can neither
    // drop that frame nor keep the one before.
    static std::string seekText(double start);
    // The ffmpeg command that decodes one stretch of `source` into `window`: raw and upright for a
    // ".nut" window, else lossless as stored.
    static std::vector<std::string> arguments(const std::filesystem::path& source, std::optional<double> start,
                                              double length, const std::filesystem::path& window);
    // Whether a window holds the original's pictures unchanged.
    static bool holds(const ProbeResult& info);
    // Whether raw pictures keep the source as its sample encodes read it: `range` is ffprobe's
    // colour range of the source ("tv", "pc", "unknown"; empty when it could not be read).
    static bool rawKeeps(const ProbeResult& info, FrameOrientation frames, const std::string& range);
    // At most how many bytes windows of `seconds` in all take.
    static double estimatedBytes(const ProbeResult& info, double seconds);

private:
    SampleWindows(const Transcoder& transcoder, std::filesystem::path source, std::filesystem::path folder)
        : transcoder_(transcoder), source_(std::move(source)), folder_(std::move(folder)) {}

    // The file name extension of every window, chosen when the first is made: ".nut" or ".mov".
    const std::string& extension(std::stop_token token);

    const Transcoder& transcoder_;
    std::filesystem::path source_;
    std::filesystem::path folder_;
    double extra_ = 0;
    ProbeResult info_;
    FrameOrientation frames_ = FrameOrientation::asStored;
    std::string extension_;
    std::atomic<bool> decodesOnce_ = false;
    std::mutex mutex_;
    std::vector<std::optional<std::filesystem::path>> made_;
};

} // namespace shrinkwell
