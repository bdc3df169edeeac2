/*
 * Asks an ffmpeg executable what it supports by running it and reading its help text. Both queries
 * look in a static, mutex-guarded map first and run ffmpeg only when that has no answer, so later
 * calls cost a lookup or a parse of kept text. The libvmaf check is a lookup in the filter set.
 */
#include "tools/FFmpeg.h"

#include "tools/Shell.h"

#include <map>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace shrinkwell::FFmpeg {

namespace {

// "ffmpeg -filters" lists one filter a line: " TSC name  V->V  description"; the legend above
// the list has no "->" in its third word.
std::set<std::string> parseFilterList(const std::string& text) {
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string flags, name, io;
        // For " TSC scale V->V", flags is "TSC", name "scale" and io "V->V"; a line of fewer than
        // three words fails the extraction and is skipped.
        if (words >> flags >> name >> io && flags.size() == 3 && io.find("->") != std::string::npos)
            names.insert(name);
    }
    return names;
}

} // namespace

std::set<std::string> filters(const fs::path& ffmpeg, std::stop_token token) {
    static std::mutex mutex;
    static std::map<fs::path, std::set<std::string>> known;
    {
        std::lock_guard guard(mutex);
        if (auto it = known.find(ffmpeg); it != known.end()) return it->second;
    }
    // The lock is not held while ffmpeg runs, so threads asking at once may each run it; the last
    // one's result stays in the map.
    ShellResult result;
    try {
        result = Shell::run(ffmpeg, {"-hide_banner", "-filters"}, {}, token);
    } catch (const ShellError&) {
        // Nothing is stored on failure, so the next call runs ffmpeg again.
        return {};
    }
    if (result.exitCode != 0) return {};
    auto names = parseFilterList(result.standardOutput);
    std::lock_guard guard(mutex);
    known[ffmpeg] = names;
    return names;
}

bool hasLibvmaf(const Toolchain& tools, std::stop_token token) {
    return filters(tools.ffmpeg, token).count("libvmaf") > 0;
}

bool filterTakesOption(const fs::path& ffmpeg, const std::string& filter, const std::string& option,
                       std::stop_token token) {
    static std::mutex mutex;
    static std::map<std::pair<fs::path, std::string>, std::string> helps;
    const auto key = std::make_pair(ffmpeg, filter);
    std::string help;
    {
        std::lock_guard guard(mutex);
        if (auto it = helps.find(key); it != helps.end()) help = it->second;
    }
    // Empty help means not asked yet, so empty output is asked for again each time.
    if (help.empty()) {
        try {
            auto result = Shell::run(ffmpeg, {"-hide_banner", "-h", "filter=" + filter}, {}, token);
            if (result.exitCode != 0) return false;
            help = result.standardOutput;
        } catch (const ShellError&) {
            return false;
        }
        std::lock_guard guard(mutex);
        helps[key] = help;
    }
    // Options are listed indented, one a line: "  ts_sync_mode      <int> ...".
    std::istringstream lines(help);
    std::string line, word;
    // The whole first word must match: "ts_sync" does not find "ts_sync_mode".
    while (std::getline(lines, line))
        if (std::istringstream(line) >> word && word == option) return true;
    return false;
}

} // namespace shrinkwell::FFmpeg
