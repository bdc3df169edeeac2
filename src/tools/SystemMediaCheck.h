#pragma once
// Opens an output with the system's own media libraries (not the tools that made it) and
// decodes the whole audio track, when asked for, and up to three half-second stretches of
// video. Returns the problems found, audio first; empty when the file passed. Throws only
// CancelledError.
#include "platform/media/MediaAsset.h"
#include "runtime/Dates.h"

#include "runtime/UniqueFd.h"

#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell::SystemMediaCheck {

std::vector<std::string> problems(const std::filesystem::path& file, bool expectAudio, std::stop_token token);

// problems() on a thread of its own, for a file whose audio and video no longer change while
// later steps rewrite its metadata. It reads the file as it was when it started, through a
// descriptor of its own, so a new file renamed over the path does not disturb it. Stopping the
// token, or dropping the check unread, ends the decoding and waits for it.
class Running {
public:
    Running(const std::filesystem::path& file, bool expectAudio, std::stop_token token);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    // What problems() found; waits for it. Throws CancelledError when stopped. Once only.
    std::vector<std::string> problems();

private:
    UniqueFd file_;
    std::stop_source stop_;
    std::stop_callback<std::function<void()>> forward_;
    std::future<std::vector<std::string>> found_;
};

// Decodes one track over a range (or whole). Returns a problem text, or nothing when it decoded.
std::optional<std::string> decodeProblem(const media::MediaAsset& asset, int track,
                                         std::optional<media::TimeRange> range, const std::string& kind,
                                         std::stop_token token);

// Where the video is sampled, as fractions of the duration.
std::vector<double> samplePoints(Seconds duration);
// "video at 50%" for 0.5.
std::string videoKind(double fraction);

} // namespace shrinkwell::SystemMediaCheck
