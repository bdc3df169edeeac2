#pragma once
// What the ffmpeg found can do: its filters, libvmaf among them.
#include "tools/Toolchain.h"

#include <filesystem>
#include <set>
#include <stop_token>
#include <string>

namespace shrinkwell::FFmpeg {

// The filters an ffmpeg build offers, from "ffmpeg -filters"; empty when it cannot say.
// Remembered per executable for the life of the process.
std::set<std::string> filters(const std::filesystem::path& ffmpeg, std::stop_token token);

// Whether the quality search can score with ffmpeg's own libvmaf filter; without it the
// application's shrinkwell-vmaf scores instead.
bool hasLibvmaf(const Toolchain& tools, std::stop_token token);

// Whether a filter of this ffmpeg takes an option ("ffmpeg -h filter=NAME" names it); remembered
// per executable and filter.
bool filterTakesOption(const std::filesystem::path& ffmpeg, const std::string& filter, const std::string& option,
                       std::stop_token token);

} // namespace shrinkwell::FFmpeg
