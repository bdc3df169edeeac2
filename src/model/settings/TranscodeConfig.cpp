/*
 * Builds the settings of one transcode from a profile and decides whether the hardware encoder can
 * take a given source. nativeFallbackReason combines the installed hardware check, the settings
 * and the probed colour data, and returns the first obstacle as text for a person to read. The
 * check is the one piece of shared state; a mutex guards it, so it can be replaced while other
 * threads ask.
 */
#include "model/settings/TranscodeConfig.h"

#include <algorithm>
#include <mutex>

namespace shrinkwell {

namespace {

// A static inside a function is built on first use, so the check can be installed even while other
// globals are still being initialised.
std::mutex& checkMutex() {
    static std::mutex mutex;
    return mutex;
}

HardwareEncoder::Check& installedCheck() {
    static HardwareEncoder::Check check;
    return check;
}

double bitrateScale(QualityLevel level) {
    switch (level) {
    case QualityLevel::low: return 0.7;
    case QualityLevel::high: return 1.45;
    // Automatic has no scale of its own and runs at the standard 1.0.
    case QualityLevel::standard:
    case QualityLevel::automatic: break;
    }
    return 1.0;
}

std::string orUnspecified(const std::string& value) { return value.empty() ? "unspecified" : value; }

} // namespace

void HardwareEncoder::setCheck(Check check) {
    std::lock_guard lock(checkMutex());
    installedCheck() = std::move(check);
}

bool HardwareEncoder::isAvailable() {
    Check check;
    {
        // The check is copied under the lock and called after its release, so a slow check blocks
        // nobody and one that calls setCheck cannot deadlock.
        std::lock_guard lock(checkMutex());
        check = installedCheck();
    }
    return !check || check();
}

TranscodeConfig EncodingProfile::transcodeConfig(Seconds maxDurationDifference,
                                                 std::optional<std::string> searchMarker) const {
    TranscodeConfig c;
    c.encoder = encoder;
    c.sdrCRF = sdrCRF;
    c.hdrCRF = hdrCRF;
    c.preset = x265Preset;
    c.audioMode = audioMode;
    c.maxDurationDifference = maxDurationDifference;
    c.searchMarker = std::move(searchMarker);
    c.output = output;
    c.aacBitrateKbps = kbps(aacBitrate);
    c.measuredQuality = measuredQuality();
    c.hardwareBitrateScale = bitrateScale(qualityLevel);
    return c;
}

const std::set<std::string>& TranscodeConfig::directExportPixelFormats() {
    static const std::set<std::string> formats = {"yuv420p", "yuvj420p", "yuv420p10le"};
    return formats;
}

bool TranscodeConfig::directExportReadsAsBT709(const ProbeResult& p) {
    if (p.colorTransfer == "bt709" && p.colorPrimaries == "bt709" && p.colorSpace == "bt709") return true;
    // Untagged standard-definition video is not taken as BT.709.
    if (std::min(p.width, p.height) < 720) return false;
    // A missing tag is accepted, but one that names another standard is not, even if the other two
    // say bt709.
    auto acceptable = [](const std::string& tag) { return tag == "bt709" || tag.empty() || tag == "unknown"; };
    return acceptable(p.colorTransfer) && acceptable(p.colorPrimaries) && acceptable(p.colorSpace);
}

std::optional<std::string> TranscodeConfig::nativeFallbackReason(const ProbeResult& p) const {
    if (!HardwareEncoder::isAvailable()) return "this computer has no hardware HEVC encoder";
    if (keeps == VideoKind::cinematic) return "Cinematic depth and focus tracks require software assembly";
    // The limit is not looked at when `keeps` is set, whatever the source rate.
    if (!keeps && output && output->frameRateTarget(p.frameRate))
        return "the selected frame-rate limit requires frame conversion";
    if (output && output->scaler != ScalingAlgorithm::lanczos) return "the selected scaler requires FFmpeg";
    if (audioMode == AudioMode::aac) return "the audio track requires AAC encoding";
    // VAAPI encoders cannot carry the Dolby Vision RPUs; only the x265 route keeps them.
    if (p.keepsDolbyVision()) return "the hardware encoder cannot carry Dolby Vision 8.4 metadata";
    // HDR, any Dolby Vision profile, other colour tags and unlisted pixel formats all end in the
    // message below, which names the tags found.
    if (!p.isHDR() && !p.dolbyVisionProfile && directExportReadsAsBT709(p) &&
        directExportPixelFormats().count(p.pixelFormat))
        return std::nullopt;
    return "the source colour format requires software encoding (pixel format " + orUnspecified(p.pixelFormat) +
           ", matrix " + orUnspecified(p.colorSpace) + ", primaries " + orUnspecified(p.colorPrimaries) +
           ", transfer " + orUnspecified(p.colorTransfer) + ")";
}

} // namespace shrinkwell
