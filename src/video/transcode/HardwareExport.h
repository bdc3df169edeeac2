#pragma once
// How the transcoder starts one hardware export: the size in the frames' stored orientation, the
// bit-rate model, and quiet mode's hold on the export for exactly its run.
#include "model/media/ProbeResult.h"
#include "model/settings/TranscodeConfig.h"
#include "tools/Toolchain.h"
#include "video/export/NativeVideoExporter.h"
#include "video/transcode/EncoderGovernor.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace shrinkwell {

struct HardwareExport {
    Toolchain tools;
    TranscodeConfig config;
    std::shared_ptr<EncoderGovernor> governor; // none: nothing is throttled
    // Tests force libx265 in-process; the application lets the export pick VAAPI when it works.
    NativeVideoExporter::EncoderChoice encoder = NativeVideoExporter::EncoderChoice::automatic;

    // Which of the source's tracks the copy gets: all it can hold, or the video alone.
    enum class Tracks { all, videoOnly };

    // The average bit rate in kbit/s for a copy of `target` display size.
    static double bitrateKbps(const ProbeResult& info, const TranscodeConfig& config, FrameSize target);

    // Exports `source` to `destination` at `target` (display orientation) with `rate`, or the
    // bit-rate model's rate when none is given. Returns the encoder that ran. Passes on the
    // export's errors after quiet mode has let go of it.
    media::HevcBackend run(const std::filesystem::path& source, const std::filesystem::path& destination,
                           const ProbeResult& info, FrameSize target, std::optional<media::TimeRange> range,
                           Tracks tracks, std::optional<NativeVideoExporter::RateControl> rate,
                           std::function<void(double)> progress, std::stop_token token) const;
};

} // namespace shrinkwell
