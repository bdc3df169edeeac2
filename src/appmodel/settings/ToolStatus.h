#pragma once
// The external programs the Advanced settings list: where each was found now, and whether it is one
// of the application's own.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct ToolStatus {
    std::string name;
    bool required = false;
    std::string note; // empty: none
    std::optional<std::filesystem::path> found;
    bool builtIn = false; // in the application's own tool folder

    bool operator==(const ToolStatus&) const = default;

    // ffmpeg, ffprobe and exiftool (required), MP4Box and the VMAF scorer (optional), each looked up
    // again now.
    static std::vector<ToolStatus> lookUp();
    // The tools section shows while the application carries no tools of its own, or while any tool
    // cannot be found.
    static bool showsSection(const std::vector<ToolStatus>& tools, bool shipsTools);
    // Whether the application carries ffmpeg, ffprobe and ExifTool in its own tool folder.
    static bool shipsTools();
};

} // namespace shrinkwell
