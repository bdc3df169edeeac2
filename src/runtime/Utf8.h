#pragma once
// UTF-8 checks and paths made safe for messages and JSON.
#include <filesystem>
#include <string>
#include <string_view>

namespace shrinkwell {

bool isValidUtf8(std::string_view text);
// Replaces every invalid sequence with U+FFFD, so the text is safe for JSON and display.
std::string sanitizeUtf8(std::string_view text);
// A path for messages and JSON: its bytes as UTF-8, invalid sequences replaced.
std::string displayPath(const std::filesystem::path& path);
// The file name of a path for messages, quoted the way the user-facing texts quote names.
std::string quotedName(const std::filesystem::path& path);
// The whole path, quoted the same way.
std::string quotedPath(const std::filesystem::path& path);

} // namespace shrinkwell
