#pragma once
// The program's launch arguments: "-key value" pairs for the user-defaults argument domain, and the
// files to open, made absolute against the folder the program was started in.
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace shrinkwell {

struct LaunchArguments {
    std::vector<std::string> options; // "-openSection", "queue", ... as given
    std::vector<std::filesystem::path> files;

    // `arguments` without the program name. A "file:" URL counts as its path; other URLs are dropped.
    static LaunchArguments parse(const QStringList& arguments, const std::filesystem::path& startFolder);
};

} // namespace shrinkwell
