/*
 * Asks ffprobe for the type, start time and duration of a media file's streams and turns its JSON
 * answer into StreamTiming values. read builds the command with arguments, runs it and hands the
 * parsed report to fromReport, which starts no process and accepts any JSON value.
 */
#include "video/dolbyvision/StreamTiming.h"

#include "model/media/FfprobeReport.h"
#include "runtime/Json.h"
#include "tools/Shell.h"

#include <cmath>

namespace shrinkwell {

std::vector<std::string> StreamTiming::arguments(const std::filesystem::path& file) {
    // The entries requested here are the keys fromReport looks up, so the two must change
    // together.
    return {"-v", "error", "-show_entries", "stream=codec_type,start_time,duration", "-of", "json", file.string()};
}

std::vector<StreamTiming> StreamTiming::read(const Toolchain& tools, const std::filesystem::path& file,
                                             std::stop_token token) {
    auto report = Shell::runJSON(tools.ffprobe, arguments(file), token);
    if (!report.is_object()) throw ToolError::badJSON(tools.ffprobe.filename().string());
    return fromReport(report);
}

std::vector<StreamTiming> StreamTiming::fromReport(const Json& report) {
    std::vector<StreamTiming> timings;
    if (!report.is_object()) return timings;
    auto streams = report.find("streams");
    if (streams == report.end() || !streams->is_array()) return timings;
    // Checked before any entry is read: one that is not an object empties the whole result, so a
    // returned list has one timing per listed stream.
    for (const auto& s : *streams)
        if (!s.is_object()) return {};
    auto number = [](const Json& stream, const char* key) -> std::optional<double> {
        auto it = stream.find(key);
        auto value = FfprobeReport::readDouble(it == stream.end() ? nullptr : &*it);
        // ffprobe never writes NaN or infinity; a text that reads so is no time.
        if (value && !std::isfinite(*value)) return std::nullopt;
        return value;
    };
    for (const auto& s : *streams) {
        StreamTiming t;
        if (auto type = s.find("codec_type"); type != s.end() && type->is_string()) t.codecType = type->get<std::string>();
        t.startTime = number(s, "start_time");
        t.duration = number(s, "duration");
        timings.push_back(std::move(t));
    }
    return timings;
}

} // namespace shrinkwell
