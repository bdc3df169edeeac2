#pragma once
// A copy's picture: resolution, frame rate and scaling, as set by the user.
#include "model/settings/SettingsEnums.h"
#include "runtime/Hashing.h"

#include <cstdint>
#include <optional>
#include <string>

namespace shrinkwell {

enum class OutputResolution { automatic, original, uhd4K, p1440, p1080, p720, p480, custom };
SHRINKWELL_RAW_ENUM(OutputResolution, {OutputResolution::automatic, "automatic"},
                    {OutputResolution::original, "original"}, {OutputResolution::uhd4K, "uhd4K"},
                    {OutputResolution::p1440, "p1440"}, {OutputResolution::p1080, "p1080"},
                    {OutputResolution::p720, "p720"}, {OutputResolution::p480, "p480"},
                    {OutputResolution::custom, "custom"})

enum class FrameRateLimit { original, fps60, fps59_94, fps50, fps30, fps29_97, fps25, fps24, fps23_976, custom };
SHRINKWELL_RAW_ENUM(FrameRateLimit, {FrameRateLimit::original, "original"}, {FrameRateLimit::fps60, "fps60"},
                    {FrameRateLimit::fps59_94, "fps59_94"}, {FrameRateLimit::fps50, "fps50"},
                    {FrameRateLimit::fps30, "fps30"}, {FrameRateLimit::fps29_97, "fps29_97"},
                    {FrameRateLimit::fps25, "fps25"}, {FrameRateLimit::fps24, "fps24"},
                    {FrameRateLimit::fps23_976, "fps23_976"}, {FrameRateLimit::custom, "custom"})

// The raw value is also the name of ffmpeg's scaler.
enum class ScalingAlgorithm { lanczos, spline, bicubic, bilinear };
SHRINKWELL_RAW_ENUM(ScalingAlgorithm, {ScalingAlgorithm::lanczos, "lanczos"}, {ScalingAlgorithm::spline, "spline"},
                    {ScalingAlgorithm::bicubic, "bicubic"}, {ScalingAlgorithm::bilinear, "bilinear"})

// Menu title of a limit: "Original", "60", "59.94", ..., "Custom".
std::string title(FrameRateLimit limit);

// A frame size in pixels.
struct FrameSize {
    int width = 0;
    int height = 0;
    bool operator==(const FrameSize&) const = default;
};

// A frame rate as an exact fraction.
struct FrameRate {
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;

    // The fraction of a rate: whole rates exactly, NTSC rates as n*1000/1001, others to 1/1000.
    // NaN, infinity and absurd rates give 0/1.
    static FrameRate fromRate(double fps);
    double value() const;
    // "30", "29.97"; "—" for a rate that is not above 0.
    std::string title() const;
    bool operator==(const FrameRate&) const = default;
};

// The geometry part of an encoding profile.
struct OutputFormat {
    struct Box {
        int longSide = 0;
        int shortSide = 0;
        bool operator==(const Box&) const = default;
    };

    OutputResolution resolution = OutputResolution::original;
    FrameRateLimit frameRate = FrameRateLimit::original;
    ScalingAlgorithm scaler = ScalingAlgorithm::lanczos;
    std::optional<int> customShortSide;
    std::optional<double> customFrameRate;

    // The bounding box; none for `original` and for a custom size that is not set or not positive.
    std::optional<Box> box() const;
    // The output size of a source: fitted into the box (never enlarged), sides rounded to even.
    FrameSize targetSize(int width, int height) const;
    // The rate the copy is converted to; none keeps the source rate.
    std::optional<FrameRate> frameRateTarget(double sourceFps) const;
    // The limit as a rate; none when there is no limit.
    std::optional<FrameRate> limitRate() const;
    std::string resolutionTitle() const;

    bool operator==(const OutputFormat&) const = default;
};

void to_json(Json& j, const OutputFormat& format);
void from_json(const Json& j, OutputFormat& format);

} // namespace shrinkwell

template <>
struct std::hash<shrinkwell::OutputFormat> {
    std::size_t operator()(const shrinkwell::OutputFormat& f) const {
        return shrinkwell::hashFields(f.resolution, f.frameRate, f.scaler, f.customShortSide, f.customFrameRate);
    }
};
