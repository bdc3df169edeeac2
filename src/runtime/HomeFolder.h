#pragma once
// The user's home and configuration folders, resolved the same way everywhere.
#include <filesystem>

namespace shrinkwell {

// $HOME when set and absolute, else the home folder of the user's password entry, else "/".
// Never the system temporary folder: settings and outputs must not land where anyone may write.
std::filesystem::path homeFolder();

// $XDG_CONFIG_HOME when set and absolute, else homeFolder() / ".config".
std::filesystem::path configFolder();

// $XDG_DATA_HOME when set and absolute, else homeFolder() / ".local/share".
std::filesystem::path dataFolder();

// $XDG_CACHE_HOME when set and absolute, else homeFolder() / ".cache".
std::filesystem::path cacheFolder();

} // namespace shrinkwell
