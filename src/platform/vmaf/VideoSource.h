#pragma once
// Decodes a video and prepares its pictures for scoring, one at a time.
#include "platform/vmaf/VmafScorer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace shrinkwell::vmaf {

// A decoded, prepared picture and its presentation time from the first picture on.
struct PreparedFrame {
    Picture picture;
    int64_t ptsMicroseconds = 0;
};

// Reads the first video stream of a file and prepares its pictures for comparison in-process:
// optional frame selection, turned upright, scaled to the comparison size and converted to the
// comparison pixel format without converting colours, time restarted at zero.
class VideoSource {
public:
    struct Options {
        std::filesystem::path file;
        int width = 0;                        // 0 keeps the decoded size
        int height = 0;
        std::string scaleFlags = "bicubic";   // swscale algorithm
        std::string pixelFormat = "yuv420p";  // empty keeps the decoded format
        std::string select;                   // frame selection expression of n, t and pts; empty selects all
        std::optional<double> start;          // seconds into the file; earlier pictures are dropped
        int threads = 1;
    };

    // Throws Error with a sentence naming the file when it cannot be opened, has no video, or
    // cannot be decoded; CancelledError when stopped while opening.
    VideoSource(Options options, std::stop_token stop);
    ~VideoSource();
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;

    // The next prepared picture, or nothing at the end of the stream.
    std::optional<PreparedFrame> next();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace shrinkwell::vmaf
