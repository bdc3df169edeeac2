#pragma once
// What the media benchmarks share: clips made once with ffmpeg in build/bench-media, and timing.
#include "tools/Toolchain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

namespace shrinkwell::bench {

// `name` in `folder`, made with ffmpeg from `arguments` (everything between "-y" and the output
// file) the first time it is asked for; empty when ffmpeg fails.
inline std::filesystem::path generatedClip(const std::filesystem::path& folder, const std::string& name,
                                           const std::string& arguments) {
    const std::filesystem::path out = folder / name;
    if (std::filesystem::exists(out)) return out;
    std::filesystem::create_directories(folder);
    const std::filesystem::path partial = folder / ("partial-" + name);
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " '" + partial.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    std::filesystem::rename(partial, out);
    return out;
}

// The external tools, or none after `state` was marked skipped with the reason they are missing.
inline std::optional<Toolchain> toolsOrSkip(benchmark::State& state) {
    try {
        return Toolchain::discover();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return std::nullopt;
    }
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace shrinkwell::bench
