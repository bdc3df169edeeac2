/*
 * Picks the user's folders from the environment first and falls back step by step. The three XDG
 * folders each try their own variable and otherwise build on homeFolder, which turns to the
 * password database when HOME is no use.
 */
#include "runtime/HomeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace shrinkwell {

namespace {

std::optional<fs::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value || !fs::path(value).is_absolute()) return std::nullopt;
    return fs::path(value);
}

// getpwuid_r, since getpwuid's shared buffer is not safe while other threads look up users.
std::optional<fs::path> passwordEntryHome() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size.
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the buffer was too small: 16384 doubles six times to 1048576, where the last
    // try is made.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // The entry's strings lie in the local buffer, so the path is copied out.
    if (!found || !found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    return fs::path(found->pw_dir);
}

} // namespace

fs::path homeFolder() {
    if (auto home = absoluteVariable("HOME")) return *home;
    if (auto home = passwordEntryHome()) return *home;
    return "/";
}

fs::path configFolder() {
    if (auto config = absoluteVariable("XDG_CONFIG_HOME")) return *config;
    return homeFolder() / ".config";
}

fs::path dataFolder() {
    if (auto data = absoluteVariable("XDG_DATA_HOME")) return *data;
    return homeFolder() / ".local" / "share";
}

fs::path cacheFolder() {
    if (auto cache = absoluteVariable("XDG_CACHE_HOME")) return *cache;
    return homeFolder() / ".cache";
}

} // namespace shrinkwell
