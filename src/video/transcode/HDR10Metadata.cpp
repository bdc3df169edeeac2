// The HDR10 static metadata of a PQ source, read with ffprobe.
#include "video/transcode/HDR10Metadata.h"

#include "runtime/Json.h"
#include "runtime/ReadOrAbsent.h"
#include "tools/Shell.h"

#include <cmath>
#include <tuple>

namespace fs = std::filesystem;

namespace shrinkwell {

HDR10Metadata HDR10Metadata::read(const Toolchain& tools, const fs::path& source, std::stop_token token) {
    return readOrAbsent([&] {
               // The read interval ends after one packet, so a long source is not decoded to its
               // end for the sake of one frame.
               return fromFrames(Shell::runJSON(tools.ffprobe,
                                                {"-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1",
                                                 "-show_frames", "-show_entries", "frame=side_data_list", "-of", "json",
                                                 source.string()},
                                                token));
           })
        .value_or(HDR10Metadata{});
}

// Walks the side data of the first frame and fills each field only from a complete entry, so an
// unusable one leaves its string empty. Should a type occur twice, the later usable entry replaces
// the earlier.
HDR10Metadata HDR10Metadata::fromFrames(const Json& probe) {
    // ffprobe prints chromaticities and luminances as rationals ("34000/50000", "10000000/10000").
    // NaN stands for a value that is missing or unreadable.
    auto number = [](const Json& side, const char* key) {
        const double none = std::nan("");
        if (!side.contains(key)) return none;
        const Json& v = side[key];
        if (v.is_number()) return v.get<double>();
        if (!v.is_string()) return none;
        auto s = v.get<std::string>();
        auto slash = s.find('/');
        try {
            // stod throws on text without a leading number, which ends as NaN below. A zero
            // denominator does not throw: it gives infinity or NaN, and the finite check turns
            // both into "missing".
            double num = std::stod(s.substr(0, slash));
            double den = slash == std::string::npos ? 1 : std::stod(s.substr(slash + 1));
            double value = num / den;
            return std::isfinite(value) && value >= 0 ? value : none;
        } catch (const std::exception&) {
            return none;
        }
    };
    // Every value passes this range check before whole() sees it, so llround gets neither NaN nor
    // a number too large for it.
    auto within = [](double v, double limit) { return v >= 0 && v <= limit; }; // false for NaN
    auto whole = [](double v) { return std::to_string(std::llround(v)); };

    HDR10Metadata result;
    if (!probe.is_object() || !probe.contains("frames") || !probe["frames"].is_array() || probe["frames"].empty()) return result;
    const Json& frame = probe["frames"][0];
    if (!frame.is_object() || !frame.contains("side_data_list") || !frame["side_data_list"].is_array()) return result;
    for (const auto& side : frame["side_data_list"]) {
        if (!side.is_object()) continue;
        std::string type = side.value("side_data_type", "");
        if (type == "Mastering display metadata") {
            std::string text;
            // Once one coordinate fails, this stays false and the text built so far is never used.
            bool complete = true;
            for (auto [name, x, y] : {std::tuple{"G", "green_x", "green_y"}, std::tuple{"B", "blue_x", "blue_y"},
                                      std::tuple{"R", "red_x", "red_y"}, std::tuple{"WP", "white_point_x", "white_point_y"}}) {
                double vx = number(side, x), vy = number(side, y);
                complete &= within(vx, 1) && within(vy, 1); // chromaticities lie in 0...1
                // Coordinates are written in steps of 1/50000: "34000/50000" is read as 0.68 and
                // becomes 34000 again. The loop's order, G, B, R, WP, is the order of the finished
                // string.
                if (complete) text += std::string(name) + "(" + whole(vx * 50000) + "," + whole(vy * 50000) + ")";
            }
            double maxL = number(side, "max_luminance"), minL = number(side, "min_luminance");
            // Luminances are written in steps of 1/10000: "10000000/10000" is read as 1000 and
            // written as 10000000. The minimum is checked against the maximum, so a reversed pair
            // is left out.
            if (complete && within(maxL, 100000) && within(minL, maxL))
                result.masterDisplay = text + "L(" + whole(maxL * 10000) + "," + whole(minL * 10000) + ")";
        } else if (type == "Content light level metadata") {
            double maxContent = number(side, "max_content"), maxAverage = number(side, "max_average");
            // Both values are needed; with only one of them the field stays empty.
            if (within(maxContent, 65535) && within(maxAverage, 65535)) result.maxCLL = whole(maxContent) + "," + whole(maxAverage);
        }
    }
    return result;
}

} // namespace shrinkwell
