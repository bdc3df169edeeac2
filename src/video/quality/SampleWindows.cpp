#include "video/quality/SampleWindows.h"

#include "runtime/Cancellation.h"
#include "runtime/Json.h"
#include "runtime/Numbers.h"
#include "runtime/ScratchFolder.h"
#include "video/quality/AdaptiveQualityError.h"
#include "tools/Shell.h"
#include "video/transcode/EncoderOutput.h"
#include "video/transcode/Transcoder.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace fs = std::filesystem;

namespace shrinkwell {

bool SampleWindows::holds(const ProbeResult& info) {
    // Lossless H.264's formats: full range and 10 bits included, alpha and 12 bits not.
    static const std::set<std::string> formats{"yuv420p", "yuvj420p", "yuv422p",     "yuvj422p",    "yuv444p",
                                               "yuvj444p", "yuv420p10le", "yuv422p10le", "yuv444p10le", "gray",
                                               "gray10le"};
    if (!formats.count(info.pixelFormat)) return false;
    // Halved chroma needs even sides.
    const bool subsampled = info.pixelFormat.find("444") == std::string::npos && info.pixelFormat.rfind("gray", 0) != 0;
    return !subsampled || (info.width % 2 == 0 && info.height % 2 == 0);
}

bool SampleWindows::rawKeeps(const ProbeResult& info, FrameOrientation frames, const std::string& range) {
    // Raw pictures carry no range: the scorer would read full-range ones as video range.
    if (range != "tv" && range != "unknown") return false;
    if (info.pixelFormat.rfind("yuvj", 0) == 0) return false;
    // Raw windows are stored upright; an encode that keeps the stored frames needs the turn.
    return frames == FrameOrientation::turnedUpright || info.rotation % 360 == 0;
}

double SampleWindows::estimatedBytes(const ProbeResult& info, double seconds) {
    const std::string& format = info.pixelFormat;
    double samplesPerPixel = 1.5; // 4:2:0
    if (format.find("422") != std::string::npos) samplesPerPixel = 2;
    else if (format.find("444") != std::string::npos) samplesPerPixel = 3;
    else if (format.rfind("gray", 0) == 0) samplesPerPixel = 1;
    const double bytesPerSample = format.find("10") != std::string::npos ? 2 : 1;
    const double rate = std::isfinite(info.frameRate) && info.frameRate > 0 ? info.frameRate : 30;
    // Raw pictures; lossless H.264 takes less but for pure noise.
    return seconds * rate * info.width * info.height * samplesPerPixel * bytesPerSample;
}

SampleWindows::SampleWindows(const Transcoder& transcoder, fs::path source, const ProbeResult& info, fs::path folder,
                             double seconds, double extra, FrameOrientation frames)
    : SampleWindows(transcoder, std::move(source), std::move(folder)) {
    extra_ = extra;
    info_ = info;
    frames_ = frames;
    decodesOnce_ = holds(info);
    // Where the windows would crowd the temporary folder (often memory-backed), the original is
    // read each time as before: slower, but it leaves the disk alone.
    std::error_code ec;
    const auto space = fs::space(folder_, ec);
    constexpr double headroom = 1024.0 * 1024 * 1024;
    if (!ec && static_cast<double>(space.available) < estimatedBytes(info, seconds) + headroom)
        decodesOnce_ = false;
}

SampleWindows SampleWindows::direct(const Transcoder& transcoder, fs::path source, fs::path folder) {
    return SampleWindows(transcoder, std::move(source), std::move(folder));
}

std::string SampleWindows::seekText(double start) {
    return shortestDecimal(std::max(0.0, start - 0.000001));
}

std::vector<std::string> SampleWindows::arguments(const fs::path& source, std::optional<double> start, double length,
                                                  const fs::path& window) {
    const bool raw = window.extension() == ".nut";
    std::vector<std::string> a{"-hide_banner", "-nostdin", "-y", "-v", "error", "-fflags", "+igndts"};
    if (!raw) a.push_back("-noautorotate");
    if (start) a.insert(a.end(), {"-ss", seekText(*start)});
    a.insert(a.end(), {"-i", source.string()});
    if (start) a.insert(a.end(), {"-t", shortestDecimal(length)});
    // Every frame at its own time in the original's time base. A lossless window keeps the stored
    // orientation with its turn, which each encode then applies as it would to the original.
    a.insert(a.end(), {"-map", "0:v:0", "-map_metadata", "-1", "-map_chapters", "-1", "-an", "-sn", "-dn"});
    if (raw) a.insert(a.end(), {"-c:v", "rawvideo"});
    else a.insert(a.end(), {"-c:v", "libx264", "-qp", "0", "-preset", "ultrafast"});
    a.insert(a.end(), {"-fps_mode:v", "passthrough", "-enc_time_base:v", "-1", window.string()});
    return a;
}

const std::string& SampleWindows::extension(std::stop_token token) {
    std::lock_guard lock(mutex_);
    if (extension_.empty()) {
        std::string range;
        try {
            const Json report = Shell::runJSON(transcoder_.tools.ffprobe,
                                               {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "stream=color_range", "-of", "json", source_.string()},
                                               token);
            const auto& streams = report.value("streams", Json::array());
            if (!streams.empty()) range = streams.front().value("color_range", "unknown");
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
            // Unread: the lossless movie keeps whatever range it is.
        }
        extension_ = rawKeeps(info_, frames_, range) ? ".nut" : ".mov";
    }
    return extension_;
}

std::optional<fs::path> SampleWindows::window(size_t index, std::optional<double> start, double length,
                                              std::stop_token token) {
    if (!decodesOnce_) return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (made_.size() <= index) made_.resize(index + 1);
        if (made_[index]) return made_[index];
    }
    const fs::path file = folder_ / ("window-" + std::to_string(index + 1) + extension(token));
    Shell::RunOptions options;
    options.captureOutput = true;
    ShellResult run;
    try {
        run = transcoder_.runGoverned(transcoder_.tools.ffmpeg, arguments(source_, start, length + (start ? extra_ : 0), file),
                                      options, token);
    } catch (...) {
        removeQuietly(file);
        throw;
    }
    if (const auto outcome = EncoderOutput::of(run, file); outcome != EncoderOutput::Outcome::written) {
        removeQuietly(file);
        if (outcome == EncoderOutput::Outcome::diskFull)
            throw AdaptiveQualityError::measurement(
                "There is not enough free disk space in the temporary folder " + folder_.parent_path().string() +
                " for the decoded samples of the original. Free some disk space and try again.");
        // A window is only a shortcut (this ffmpeg may lack the lossless encoder): read the
        // original, whose own encode then says what is wrong with it, if anything.
        decodesOnce_ = false;
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    made_[index] = file;
    return file;
}

} // namespace shrinkwell
