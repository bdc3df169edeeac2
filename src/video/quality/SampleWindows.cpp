#include "video/quality/SampleWindows.h"

#include "runtime/Numbers.h"
#include "runtime/ScratchFolder.h"
#include "video/quality/AdaptiveQualityError.h"
#include "video/transcode/Transcoder.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

bool diskFull(const ShellResult& run, const fs::path& folder) {
    if (run.errorText().find("No space left on device") != std::string::npos) return true;
    std::error_code ec;
    const auto space = fs::space(folder, ec);
    return !ec && space.available < 16 * 1024 * 1024;
}

} // namespace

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

double SampleWindows::estimatedBytes(const ProbeResult& info, double seconds) {
    const std::string& format = info.pixelFormat;
    double samplesPerPixel = 1.5; // 4:2:0
    if (format.find("422") != std::string::npos) samplesPerPixel = 2;
    else if (format.find("444") != std::string::npos) samplesPerPixel = 3;
    else if (format.rfind("gray", 0) == 0) samplesPerPixel = 1;
    const double bytesPerSample = format.find("10") != std::string::npos ? 2 : 1;
    const double rate = std::isfinite(info.frameRate) && info.frameRate > 0 ? info.frameRate : 30;
    // Lossless H.264 keeps about three quarters of grainy pictures' raw size, less of clean ones.
    return 0.75 * seconds * rate * info.width * info.height * samplesPerPixel * bytesPerSample;
}

SampleWindows::SampleWindows(const Transcoder& transcoder, fs::path source, const ProbeResult& info, fs::path folder,
                             double seconds, double extra)
    : SampleWindows(transcoder, std::move(source), std::move(folder)) {
    extra_ = extra;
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
    std::vector<std::string> a{"-hide_banner", "-nostdin", "-y", "-v", "error", "-fflags", "+igndts", "-noautorotate"};
    if (start) a.insert(a.end(), {"-ss", seekText(*start)});
    a.insert(a.end(), {"-i", source.string()});
    if (start) a.insert(a.end(), {"-t", shortestDecimal(length)});
    // Every frame at its own time in the original's time base; the stored orientation with its
    // turn, which each encode then applies as it would to the original.
    a.insert(a.end(), {"-map", "0:v:0", "-map_metadata", "-1", "-map_chapters", "-1", "-an", "-sn", "-dn", "-c:v",
                       "libx264", "-qp", "0", "-preset", "ultrafast", "-fps_mode:v", "passthrough", "-enc_time_base:v",
                       "-1", window.string()});
    return a;
}

std::optional<fs::path> SampleWindows::window(size_t index, std::optional<double> start, double length,
                                              std::stop_token token) {
    if (!decodesOnce_) return std::nullopt;
    {
        std::lock_guard lock(mutex_);
        if (made_.size() <= index) made_.resize(index + 1);
        if (made_[index]) return made_[index];
    }
    const fs::path file = folder_ / ("window-" + std::to_string(index + 1) + ".mov");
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
    if (run.exitCode != 0) {
        removeQuietly(file);
        if (diskFull(run, folder_))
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
