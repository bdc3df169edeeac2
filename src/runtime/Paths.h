#pragma once
// A file name's extension and stem, and whether a path lies in a folder.
#include <filesystem>
#include <string>
#include <string_view>

namespace shrinkwell {

// File-name parts the way file managers show them. Only the last path component is looked at.
namespace Paths {
// The part after the last dot, without the dot; none for a leading dot (".profile") or a
// trailing one ("Notes.").
std::string extension(std::string_view name);
// The name without that extension and its dot; the whole name when it has no extension.
std::string stem(std::string_view name);
// Whether `path` names something below `folder` by their words alone ("a/./b" and "a//b" are in
// "a/", "a/../b" is not); nothing on disk is looked at. False for the folder itself and an empty one.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder);
} // namespace Paths

} // namespace shrinkwell
