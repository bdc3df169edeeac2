#pragma once
// Turns ffprobe's frame text ("-show_entries frame=pts:frame_side_data -of default") into
// Dolby Vision frames, line by line as the output arrives, keeping only the current frame's
// Dolby Vision side-data sections.
#include "video/dolbyvision/DolbyVisionFrame.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shrinkwell {

class DolbyVisionFrameParser {
public:
    struct Result {
        std::vector<DolbyVisionFrame> frames; // the frames with a pts, in output order
        std::int64_t untimed = 0;            // frames closed without a readable pts
    };

    // One output line; safe to call from the thread that drains the child's output. Returns true
    // when the line closed a frame.
    bool receive(std::string_view line);

    Result result() const;

    // How far the reading has got: the frames closed with a pts and the last one's pts.
    struct Progress {
        std::size_t timedFrames = 0;
        std::int64_t lastPts = 0;
    };
    Progress progress() const;

private:
    void handle(std::string_view line);
    void closeFrame();
    void closeSection();

    mutable std::mutex lock_;
    std::vector<DolbyVisionFrame> frames_;
    std::int64_t untimed_ = 0;
    bool inFrame_ = false;
    std::optional<std::int64_t> pts_;
    std::optional<std::vector<std::string>> section_;
    std::vector<std::string> frameLines_;
    bool hasRPU_ = false;
};

} // namespace shrinkwell
