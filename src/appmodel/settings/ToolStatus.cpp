/*
 * Looks up the external programs and decides whether the section listing them is worth showing.
 * lookUp() resolves each name against the search paths, the tool folder or both, and status()
 * turns the outcome into a record. A tool that is not found keeps its record with an empty path,
 * which is what showsSection() looks for.
 */
#include "appmodel/settings/ToolStatus.h"

#include "tools/Shell.h"

namespace shrinkwell {

namespace {

// Whether the app cannot work without the tool.
enum class ToolNeed { optional, required };

ToolStatus status(std::string name, ToolNeed need, std::string note, std::optional<std::filesystem::path> found) {
    // Worked out before the return, which moves `found` away.
    const bool builtIn = found && Shell::isInToolFolder(*found);
    return {std::move(name), need == ToolNeed::required, std::move(note), std::move(found), builtIn};
}

} // namespace

std::vector<ToolStatus> ToolStatus::lookUp() {
    const auto paths = Shell::searchPaths();
    const std::vector<std::filesystem::path> own = {Shell::toolFolder()};
    std::vector<ToolStatus> tools;
    for (const char* name : {"ffmpeg", "ffprobe", "exiftool"})
        tools.push_back(status(name, ToolNeed::required, {}, Shell::locate(name, paths)));
    // A system MP4Box is preferred; our own subset of it ships in the tool folder.
    auto mp4box = Shell::locate("MP4Box", paths);
    // The record is called "MP4Box" whichever program was found; `builtIn` tells the two apart.
    if (!mp4box) mp4box = Shell::locate("shrinkwell-mp4box", own);
    tools.push_back(status("MP4Box", ToolNeed::optional, "Needed only to keep Dolby Vision 8.4", mp4box));
    tools.push_back(status("shrinkwell-vmaf", ToolNeed::optional, "Scores copies where ffmpeg has no VMAF filter",
                           Shell::locate("shrinkwell-vmaf", own)));
    return tools;
}

bool ToolStatus::shipsTools() { return Shell::toolFolderShipsTools(); }

// A missing optional tool is enough to show the section, as `required` plays no part here.
bool ToolStatus::showsSection(const std::vector<ToolStatus>& tools, bool shipsTools) {
    if (!shipsTools) return true;
    for (const ToolStatus& tool : tools)
        if (!tool.found) return true;
    return false;
}

} // namespace shrinkwell
