#pragma once
// When each stream of a file starts and how long it lasts, as ffprobe reports them: the input of
// the audio checks of a Dolby Vision copy.
#include "runtime/JsonFwd.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace shrinkwell {

struct StreamTiming {
    std::string codecType; // "video", "audio", …; empty when ffprobe names none
    std::optional<double> startTime; // seconds
    std::optional<double> duration;  // seconds

    bool operator==(const StreamTiming&) const = default;

    // Runs ffprobe; throws its ToolError (also when the output is not a JSON object), ShellError
    // or CancelledError.
    static std::vector<StreamTiming> read(const Toolchain& tools, const std::filesystem::path& file,
                                          std::stop_token token);
    static std::vector<std::string> arguments(const std::filesystem::path& file);
    // The timings of ffprobe's "streams" list, in its order; anything else gives none.
    static std::vector<StreamTiming> fromReport(const Json& report);
};

} // namespace shrinkwell
