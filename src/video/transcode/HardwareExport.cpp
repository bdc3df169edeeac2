/*
 * Prepares and runs one native export. The bit-rate model supplies a rate when the caller has
 * none, the request gathers source, size and metadata choices, and a control shared with the
 * governor lets the export be held while it runs.
 */
#include "video/transcode/HardwareExport.h"

#include "video/transcode/NativeExportControl.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

// The model starts from 4500 kbit/s for SDR or 20000 for HDR at 1920x1080 and scales that by size,
// frame rate and quality.
double HardwareExport::bitrateKbps(const ProbeResult& info, const TranscodeConfig& config, FrameSize target) {
    const bool hdr = info.isHDR();
    const int crf = std::clamp(hdr ? config.hdrCRF : config.sdrCRF, 0, 51);
    // 1920x1080 counts as 1 and 3840x2160 as 4, the upper limit; very small frames stay at 0.12.
    const double pixels = std::clamp(static_cast<double>(target.width) * target.height / 2'073'600.0, 0.12, 4.0);
    const double base = hdr ? 20'000 : 4'500;
    double frameRate = 1;
    // Only slow motion above 60 fps gets more: 90 fps gives a factor of 3, and from 120 fps on it
    // stays at 4.
    if (config.keeps == VideoKind::slomo && info.frameRate > 60) frameRate = std::min(info.frameRate / 30, 4.0);
    // Six CRF steps double or halve the rate: SDR at CRF 18 gives 2^(6/6) = 2, so 9000 kbit/s at
    // 1920x1080 before the configured scale.
    const double crfFactor = std::pow(2.0, ((hdr ? 22 : 24) - crf) / 6.0);
    return config.hardwareBitrateScale * (crfFactor * ((pixels * base) * frameRate));
}

media::HevcBackend HardwareExport::run(const std::filesystem::path& source, const std::filesystem::path& destination,
                                       const ProbeResult& info, FrameSize target, std::optional<media::TimeRange> range,
                                       Tracks tracks, std::optional<NativeVideoExporter::RateControl> rate,
                                       std::function<void(double)> progress, std::stop_token token) const {
    // A display size of 1080x1920 becomes 1920x1080 for frames stored a quarter turn away. The
    // model's rate is unaffected, as it uses only the product.
    if (isQuarterTurn(info.rotation)) std::swap(target.width, target.height);

    NativeVideoExporter::Request request;
    request.source = source;
    request.destination = destination;
    request.width = target.width;
    request.height = target.height;
    request.isHDR = info.isHDR();
    request.tenBit = request.isHDR || info.pixelFormat.find("10") != std::string::npos;
    request.rate = rate ? *rate
                        : NativeVideoExporter::RateControl{NativeVideoExporter::BitRate{
                              static_cast<std::int64_t>(bitrateKbps(info, config, target) * 1000)}};
    request.duration = info.duration;
    request.range = range;
    request.videoOnly = tracks == Tracks::videoOnly;
    request.audioVisualOnly = config.keeps == VideoKind::cinematic;
    request.hdrMetadata = NativeVideoExporter::HDRMetadata::preserveDynamic;
    // The copy's dates and Keys come from ExifTool afterwards, as on the x265 route: items written
    // here too would make a second Keys list.
    request.movieMetadata = media::MetadataItems{};
    request.progress = std::move(progress);
    request.assembler = tools.mp4box;
    request.encoder = encoder;
    request.x265Preset = config.preset;

    auto control = std::make_shared<NativeExportControl>();
    request.isPaused = [control] { return control->paused(); };
    std::optional<EncoderGovernor::Token> attached;
    if (governor) attached = governor->attach(control);
    // Declared after the locals it refers to, so it is destroyed before them, on a return as well
    // as on an exception from the export.
    struct Detach {
        const std::shared_ptr<EncoderGovernor>& governor;
        std::optional<EncoderGovernor::Token>& token;
        std::shared_ptr<NativeExportControl>& control;
        ~Detach() {
            // Detaching comes before the resume, so the governor has let go of the control when
            // the hold is lifted for good.
            if (governor && token) governor->detach(*token);
            control->resume(); // no export stays held
        }
    } detach{governor, attached, control};
    return NativeVideoExporter::exportMovie(request, token).encoder;
}

} // namespace shrinkwell
