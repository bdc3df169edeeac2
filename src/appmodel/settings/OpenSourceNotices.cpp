/*
 * Builds a list of licence notices and reads the text of one on request. all() walks a notices
 * folder through documents(), names what it finds with label(), then appends a fixed table of
 * libraries and the VMAF models, whose paths it composes without looking at the disk. A missing
 * licence file therefore shows up in contents(), not while the list is built. The default folders
 * are derived from the place of the tool folder.
 */
#include "appmodel/settings/OpenSourceNotices.h"

#include "runtime/Unicode.h"
#include "runtime/Utf8.h"
#include "tools/Shell.h"
#include "runtime/UninheritedFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace shrinkwell::OpenSourceNotices {

namespace {

constexpr const char* readme = "README.txt";

// What this build links or runs, and the system package whose copyright file holds its licence.
struct Library {
    const char* title;
    const char* package;
};
constexpr Library libraries[] = {
    {"FFmpeg (libavformat, libavcodec, libavfilter, libswscale, libswresample)", "libavcodec59"},
    {"FFmpeg programs ffmpeg and ffprobe", "ffmpeg"},
    {"x265", "libx265-199"},
    {"ExifTool", "libimage-exiftool-perl"},
    {"libheif", "libheif1"},
    {"libde265", "libde265-0"},
    {"libvips", "libvips42"},
    {"libjpeg-turbo", "libjpeg62-turbo"},
    {"mimalloc", "libmimalloc2.0"},
    {"LibRaw", "libraw20"},
    {"Exiv2", "libexiv2-27"},
    {"Little CMS", "liblcms2-2"},
    {"libplist", "libplist3"},
    {"SQLite", "libsqlite3-0"},
    {"OpenSSL", "libssl3"},
    {"ICU", "libicu72"},
    {"JSON for Modern C++ (nlohmann-json)", "nlohmann-json3-dev"},
    {"Qt 6", "libqt6core6"},
    {"Qt Multimedia", "libqt6multimedia6"},
    {"Qt SVG", "libqt6svg6"},
};

} // namespace

std::vector<std::string> documents(const fs::path& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, error), end;
    if (error) return paths;
    for (; it != end; it.increment(error)) {
        if (error) break;
        std::error_code kind;
        // A file whose type cannot be read is passed over, and the walk goes on.
        if (!it->is_regular_file(kind) || kind) continue;
        paths.push_back(it->path().lexically_relative(folder).generic_string());
    }
    // Taken out before sorting so that it can be put first afterwards. The match is on the whole
    // relative path, so a README.txt in a subfolder stays among the sorted files.
    const bool hasReadme = std::erase(paths, std::string(readme)) > 0;
    std::stable_sort(paths.begin(), paths.end(),
                     [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
    if (hasReadme) paths.insert(paths.begin(), readme);
    return paths;
}

std::string label(const std::string& relativePath) {
    if (relativePath == readme) return "Overview, versions and sources";
    if (relativePath == "build-bundled-tools.sh") return "Build script";
    std::string shown;
    for (char c : relativePath) shown += c == '/' ? std::string(" \u2014 ") : std::string(1, c);
    return shown;
}

std::vector<OpenSourceNotice> all(const fs::path& licensesFolder, const fs::path& docRoot, const fs::path& vmafFolder) {
    std::vector<OpenSourceNotice> notices;
    for (const std::string& path : documents(licensesFolder))
        notices.push_back({path, label(path), licensesFolder / path});
    // The prefix tells these ids from the relative paths that serve as ids for the documents
    // above.
    for (const Library& library : libraries)
        notices.push_back({std::string("library:") + library.title, library.title,
                           docRoot / library.package / "copyright"});
    notices.push_back({"library:VMAF models", "VMAF models (vmaf_v0.6.1, vmaf_4k_v0.6.1)", vmafFolder / "LICENSE"});
    return notices;
}

namespace {

// The tool folder is <prefix>/libexec/shrinkwell and the data folder <prefix>/share/shrinkwell.
fs::path dataFolder() { return Shell::toolFolder().parent_path().parent_path() / "share" / "shrinkwell"; }

} // namespace

// From /usr/libexec/shrinkwell two parent steps reach /usr, so the result is
// /usr/share/shrinkwell/licenses.
fs::path licensesFolder() {
    // The notices live in the data folder: a Licenses folder in the tool folder would mark the
    // system's ffmpeg and ExifTool as carried with the program.
    return dataFolder() / "licenses";
}

fs::path vmafFolder() { return dataFolder() / "vmaf"; }

// A file that cannot be opened gives a sentence in place of the text, so the caller can show the
// result either way.
std::string contents(const OpenSourceNotice& notice) {
    UninheritedInput in(notice.file, std::ios::binary);
    if (!in) return "The licence text of " + notice.label + " is not available on this system.";
    std::ostringstream text;
    text << in.rdbuf();
    std::string read = text.str();
    return isValidUtf8(read) ? read : std::string();
}

} // namespace shrinkwell::OpenSourceNotices
