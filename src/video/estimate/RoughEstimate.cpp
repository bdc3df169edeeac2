/*
 * Guesses a copy's size from facts already known about the video. The item overload settles which
 * encoder would run and passes a snapshot on; the snapshot overload works out frame, rates and
 * HDR, asks one of three bitrate models for the video rate, adds audio, multiplies by the duration
 * and applies the cap. The models measure the frame in units of a 1920 by 1080 picture.
 */
#include "video/estimate/RoughEstimate.h"

#include "runtime/Numbers.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell::RoughEstimate {

namespace {

// Makes a 1920 by 1080 frame count as 1 and a 3840 by 2160 frame as 4.
constexpr double fullHDPixels = 1920.0 * 1080.0;

struct Frame {
    double width = 0;
    double height = 0;
    double pixels() const { return width * height / fullHDPixels; }
};

// SDR at 1080p, 30 frames per second and CRF 24 gives the base of 4500 kbit/s. Six CRF steps lower
// doubles it to 9000, and four times the pixels multiply it by about 2.83, as size grows with the
// power 0.75. Rates of 1 or less, zero included, count as 1.
double x265Kbps(const EncodingProfile& profile, const Frame& frame, double outputRate,
                bool hdr) {
    const double base = hdr ? 5500 : 4500;
    const double reference = hdr ? 22 : 24;
    const double crf = hdr ? profile.hdrCRF : profile.sdrCRF;
    const double f = outputRate <= 1 ? 1 : outputRate;
    return base * std::pow(frame.pixels(), 0.75) * std::sqrt(f / 30) * std::exp2((reference - crf) / 6);
}

// A measured level aims at a VMAF score, so its rate follows the picture and the level, not a CRF.
double measuredLevelKbps(QualityLevel level, const Frame& frame, double sourceRate, bool hdr) {
    const double hFactor = hdr ? 1.0 : 0.6;
    const double motion = std::clamp(sourceRate > 0 ? sourceRate / 30 : 1.0, 0.5, 8.0);
    double levelRate = 5000;
    if (level == QualityLevel::low) levelRate = 3200;
    if (level == QualityLevel::high) {
        // Comparing short and long sides gives a 1080 by 1920 portrait the same rate as the
        // landscape frame: at 30 frames per second in SDR, 0.6 * 1 * 1 * 8000 = 4800 kbit/s.
        const double shortSide = std::min(frame.width, frame.height);
        const double longSide = std::max(frame.width, frame.height);
        levelRate = shortSide <= 1080 && longSide <= 1920 ? 8000 : 3000;
    }
    return hFactor * motion * frame.pixels() * levelRate;
}

// Pixels and CRF are clamped so that extreme input cannot run away with the guess. Frame rate
// matters just for kept slow motion above 60: 90 frames per second triple the rate, and 120 or
// more reach the limit of 4.
double hardwareKbps(const TranscodeConfig& config, const Frame& frame, double sourceRate, bool hdr) {
    const double base = hdr ? 20000 : 4500;
    const double reference = hdr ? 22 : 24;
    const double crf = std::clamp(hdr ? config.hdrCRF : config.sdrCRF, 0, 51);
    const double pixels = std::clamp(frame.pixels(), 0.12, 4.0);
    const bool slomo = config.keeps == VideoKind::slomo && sourceRate > 60;
    const double rate = slomo ? std::min(sourceRate / 30, 4.0) : 1.0;
    return config.hardwareBitrateScale * base * pixels * rate * std::exp2((reference - crf) / 6);
}

} // namespace

std::optional<std::int64_t> bytes(const MediaItem& item, const EncodingProfile& profile) {
    TranscodeConfig config = profile.transcodeConfig(Seconds(0.25), std::nullopt);
    config.keeps = item.videoKindToPreserve();
    // Changing the encoder here switches both the bitrate model and the cap in the overload below.
    // Without a probe the profile's encoder stands.
    if (item.probe && config.nativeFallbackReason(*item.probe)) config.encoder = Encoder::libx265;
    return bytes(item.encodedSnapshot(), profile, config);
}

std::optional<std::int64_t> bytes(const SourceSnapshot& source, const EncodingProfile& profile,
                                  const TranscodeConfig& config) {
    const double duration = source.duration.count();
    // Written as a negated comparison so that a NaN duration is refused too.
    if (!(duration > 0) || source.sizeBytes < 1 || source.width < 1 || source.height < 1) return std::nullopt;

    Frame frame{double(source.width), double(source.height)};
    if (config.keeps != VideoKind::cinematic && !config.keepsResolution) {
        const FrameSize size = profile.output.targetSize(source.width, source.height);
        frame = {double(size.width), double(size.height)};
    }
    // A missing, infinite or NaN rate is taken as 30 frames per second.
    const double sourceRate = source.frameRate && std::isfinite(*source.frameRate) ? *source.frameRate : 30;
    double outputRate = sourceRate;
    if (auto target = profile.output.frameRateTarget(sourceRate); target && target->denominator != 0)
        outputRate = double(target->numerator) / double(target->denominator);
    const bool hdr = source.isHDR.value_or(false);

    double videoKbps = 0;
    if (config.encoder == Encoder::libx265) videoKbps = x265Kbps(profile, frame, outputRate, hdr);
    else if (config.measuredQuality) videoKbps = measuredLevelKbps(*config.measuredQuality, frame, sourceRate, hdr);
    else videoKbps = hardwareKbps(config, frame, sourceRate, hdr);
    // Audio that is not re-encoded to AAC is assumed to take 192 kbit/s.
    const double audioKbps = profile.audioMode == AudioMode::aac ? kbps(profile.aacBitrate) : 192;

    // The cap fits in 64 bits, so comparing before converting keeps any product from overflowing.
    const double guess = duration * (videoKbps + audioKbps) * 1000 / 8;
    const std::int64_t cap = config.encoder == Encoder::libx265
                                 ? truncatedInt64(0.9 * double(source.sizeBytes)).value_or(source.sizeBytes)
                                 : source.sizeBytes;
    // At 4500 + 192 kbit/s, 60 s come to 35190000 bytes. For x265, an original of 50000000 bytes
    // has a cap of 45000000 and the guess stands; one of 30000000 returns its cap of 27000000. The
    // negation sends NaN to the cap as well.
    if (!(guess < double(cap))) return cap;
    return truncatedInt64(guess).value_or(cap);
}

} // namespace shrinkwell::RoughEstimate
