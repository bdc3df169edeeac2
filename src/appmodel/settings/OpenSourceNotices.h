#pragma once
// The notices of the open-source software Pressbloom carries and runs: the texts of its data folder's
// notices folder (its README first), then the licence of each library and program it links or runs, read from where
// the system keeps it. Read on the main thread when the sheet opens; nothing is cached.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct OpenSourceNotice {
    std::string id;    // the path relative to the Licenses folder, or "library:<title>"
    std::string label; // what the picker shows
    std::filesystem::path file;
    bool operator==(const OpenSourceNotice&) const = default;
};

namespace OpenSourceNotices {

// The tool folder's notices: "README.txt" first, then every other regular file at any depth
// (hidden ones too) in the file manager's order, by path relative to `folder`. Empty when the
// folder is missing.
std::vector<std::string> documents(const std::filesystem::path& folder);
// "Overview, versions and sources" for README.txt, "Build script" for the build script, else the
// path with each "/" shown as " — ".
std::string label(const std::string& relativePath);

// Every notice: the tool folder's documents, then one per library or program this build links or
// runs, each with its licence text on this system (`docRoot`: the folder of the system's package
// documentation; `vmafFolder`: where the VMAF models are installed).
std::vector<OpenSourceNotice> all(const std::filesystem::path& licensesFolder,
                                  const std::filesystem::path& docRoot = "/usr/share/doc",
                                  const std::filesystem::path& vmafFolder = {});
// The notices folder of the application's data folder (share/shrinkwell/licenses).
std::filesystem::path licensesFolder();
// The installed VMAF models beside the tool folder.
std::filesystem::path vmafFolder();

// The notice's text; a missing file says so, a file that is not UTF-8 gives an empty text.
std::string contents(const OpenSourceNotice& notice);

} // namespace OpenSourceNotices

} // namespace shrinkwell
