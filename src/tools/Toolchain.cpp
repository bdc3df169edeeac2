/*
 * Resolves the external programs to paths, gathering the names of the absent required ones into a
 * single error before it looks for the optional ones, which may stay empty.
 */
#include "tools/Toolchain.h"

#include "tools/Shell.h"

namespace fs = std::filesystem;

namespace shrinkwell {

ToolError ToolError::missing(std::vector<std::string> tools) {
    std::string list;
    for (const auto& tool : tools) list += (list.empty() ? "" : ", ") + tool;
    ToolError error(Kind::missing, "Missing tools: " + list);
    error.missing_ = std::move(tools);
    return error;
}

ToolError ToolError::failed(std::string tool, std::string text) {
    // The message copies both strings, so it has to be built before they are moved into the
    // fields.
    ToolError error(Kind::failed, tool + ": " + text);
    error.tool_ = std::move(tool);
    error.text_ = std::move(text);
    return error;
}

ToolError ToolError::badJSON(std::string tool) {
    ToolError error(Kind::badJSON, tool + " returned invalid JSON");
    error.tool_ = std::move(tool);
    return error;
}

Toolchain Toolchain::discover(const Locate& locate) {
    auto find = [&](const std::string& name) {
        // A caller's `locate` replaces the default search for these names, but not the lookups in
        // the tool folder below.
        return locate ? locate(name) : Shell::locate(name, Shell::searchPaths());
    };
    auto ffmpeg = find("ffmpeg");
    auto ffprobe = find("ffprobe");
    auto exiftool = find("exiftool");
    std::vector<std::string> missing;
    if (!ffmpeg) missing.push_back("ffmpeg");
    if (!ffprobe) missing.push_back("ffprobe");
    if (!exiftool) missing.push_back("exiftool");
    // Past this check the three optionals hold a path, which the dereferences in the return rely
    // on.
    if (!missing.empty()) throw ToolError::missing(std::move(missing));

    // A real MP4Box wins; our own subset stands in for it when there is none.
    auto mp4box = find("MP4Box");
    const std::vector<std::filesystem::path> own{Shell::toolFolder()};
    if (!mp4box) mp4box = Shell::locate("shrinkwell-mp4box", own);
    return Toolchain{*ffmpeg, *ffprobe, *exiftool, mp4box, Shell::locate("shrinkwell-vmaf", own)};
}

} // namespace shrinkwell
