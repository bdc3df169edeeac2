#pragma once
// The HDR10 static metadata of a source, in x265's notation.
#include "runtime/JsonFwd.h"
#include "tools/Toolchain.h"

#include <filesystem>
#include <stop_token>
#include <string>

namespace shrinkwell {

// The HDR10 static metadata of a PQ source, in x265's notation.
struct HDR10Metadata {
    std::string masterDisplay; // "G(x,y)B(x,y)R(x,y)WP(x,y)L(max,min)"; empty when absent
    std::string maxCLL;        // "maxcll,maxfall"; empty when absent
    bool empty() const { return masterDisplay.empty() && maxCLL.empty(); }
    bool operator==(const HDR10Metadata&) const = default;

    // Reads the mastering display and light level of the first frame with ffprobe; empty when
    // the source has none or the read fails.
    static HDR10Metadata read(const Toolchain& tools, const std::filesystem::path& source, std::stop_token token);
    // The same from ffprobe's "-show_frames" JSON; what is incomplete or out of range is left out.
    static HDR10Metadata fromFrames(const Json& frames);
};

} // namespace shrinkwell
