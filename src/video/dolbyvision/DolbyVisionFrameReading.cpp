#include "video/dolbyvision/DolbyVisionFrameReading.h"

#include "video/transcode/FFmpegProgress.h"

#include <cmath>

namespace shrinkwell::DolbyVisionFrameReading {

std::vector<std::string> arguments(const std::filesystem::path& file) {
    return {"-v",      "error", "-threads", "0", "-select_streams", "v:0", "-show_entries", "frame=pts:frame_side_data",
            "-of", "default", file.string()};
}

DolbyVisionFrameParser::Result readDolbyVisionFrames(const Transcoder& transcoder, const std::filesystem::path& file,
                                                     TimeBase timeBase, std::optional<Seconds> duration,
                                                     const std::string& label,
                                                     const TranscodeProgressHandler& onProgress,
                                                     std::stop_token token) {
    DolbyVisionFrameParser parser;
    Shell::RunOptions options;
    // The frame text of a long 4K clip runs to many megabytes; the parser keeps what it needs as
    // the lines arrive, so the output is not collected (errors come from standard error).
    options.captureOutput = false;
    options.onStandardOutputLine = [&](const std::string& line) {
        if (!parser.receive(line)) return;
        auto progress = parser.progress();
        if (!duration || duration->count() <= 0 || progress.timedFrames == 0 || progress.timedFrames % 30 != 0) return;
        double fraction = timeBase.seconds(progress.lastPts) / duration->count();
        double percent = std::isnan(fraction) || fraction < 0 ? 0 : std::min(fraction, 1.0);
        reportProgress(onProgress, FFmpegProgress::message(label, percent), std::nullopt);
    };
    auto run = transcoder.runGoverned(transcoder.tools.ffprobe, arguments(file), std::move(options), token);
    if (run.exitCode != 0) throw ToolError::failed("ffprobe", run.errorText());
    return parser.result();
}

} // namespace shrinkwell::DolbyVisionFrameReading
