#pragma once
// Where the external tools are, and the error when one is missing or fails.
#include "runtime/Error.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

// Errors of locating and running the external tools.
class ToolError : public Error {
public:
    enum class Kind { missing, failed, badJSON };

    // "Missing tools: ffmpeg, exiftool"
    static ToolError missing(std::vector<std::string> tools);
    // "<tool>: <text>"
    static ToolError failed(std::string tool, std::string text);
    // "<tool> returned invalid JSON"
    static ToolError badJSON(std::string tool);

    Kind kind() const { return kind_; }
    const std::string& tool() const { return tool_; }
    const std::vector<std::string>& missingTools() const { return missing_; }
    const std::string& text() const { return text_; }

private:
    ToolError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind_;
    std::string tool_;
    std::vector<std::string> missing_;
    std::string text_;
};

// The located external programs. Made only by discover(); passed by value to what runs them.
struct Toolchain {
    std::filesystem::path ffmpeg;
    std::filesystem::path ffprobe;
    std::filesystem::path exiftool;
    std::optional<std::filesystem::path> mp4box; // absent: the steps that need it are unavailable
    // The application's VMAF scorer, which scores wherever ffmpeg has no libvmaf filter.
    std::optional<std::filesystem::path> vmaf;

    using Locate = std::function<std::optional<std::filesystem::path>(const std::string& name)>;

    // Looks up ffmpeg, ffprobe and exiftool with `locate` (default: Shell::locate over
    // Shell::searchPaths) and throws ToolError::missing naming every one not found. MP4Box is
    // then looked for the same way, and our own shrinkwell-mp4box in the tool folders; our own
    // shrinkwell-vmaf only in the tool folders.
    static Toolchain discover(const Locate& locate = {});
};

} // namespace shrinkwell
