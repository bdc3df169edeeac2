/*
 * Derives decisions from the facts probed about one video and stores those facts as JSON. The
 * Dolby Vision checks read stream flags and colour texts, and losing the layer is defined as
 * having a profile but failing the check for keeping it. Sizes start from the coded width and
 * height: displaySize() applies the rotation, targetSize() scales that result, and
 * scalingDecision() compares the coded sides with full HD. The two JSON functions must agree on
 * key names and on which facts may be absent.
 */
#include "model/media/ProbeResult.h"

#include "runtime/Json.h"
#include "runtime/Numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace shrinkwell {

// Every condition must hold, and an unknown fact counts as a failure: an empty optional equals
// neither true nor false, so a missing enhancement-layer flag is not taken as "no enhancement
// layer". The prefix test on the pixel format accepts either byte order of 10-bit 4:2:0.
bool ProbeResult::keepsDolbyVision() const {
    return dolbyVisionProfile == 8 && dolbyVisionCompatibilityID == 4 && dolbyVisionRPUPresent == true &&
           dolbyVisionBLPresent == true && dolbyVisionELPresent == false && videoCodec == "hevc" &&
           colorTransfer == "arib-std-b67" && colorPrimaries == "bt2020" && pixelFormat.starts_with("yuv420p10");
}

bool ProbeResult::losesDolbyVision() const {
    return dolbyVisionProfile.has_value() && !keepsDolbyVision();
}

const std::set<std::string>& ProbeResult::hdrTransfers() {
    static const std::set<std::string> transfers = {"arib-std-b67", "smpte2084"};
    return transfers;
}

bool isQuarterTurn(int degrees) {
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // remainder: -90 becomes 270 and 450 becomes 90, both quarter turns.
    const int normalised = ((degrees % 360) + 360) % 360;
    return normalised == 90 || normalised == 270;
}

FrameSize ProbeResult::displaySize() const {
    return isQuarterTurn(rotation) ? FrameSize{height, width} : FrameSize{width, height};
}

FrameSize ProbeResult::targetSize() const {
    const FrameSize shown = displaySize();
    const int w = shown.width, h = shown.height;
    // An unknown side is returned as it is, which also keeps the divisions below away from zero.
    if (w <= 0 || h <= 0) return {w, h};
    // The longer side is held to 1920 and the shorter to 1080, whatever the orientation, and the
    // 1.0 prevents enlarging. For 4032x3024 the factors are about 0.476 and 0.357; the smaller one
    // wins and gives 1440x1080.
    double scale = std::min({1920.0 / std::max(w, h), 1080.0 / std::min(w, h), 1.0});
    auto side = [scale](int s) {
        // Rounding half the side and doubling it makes the result even. The clamp keeps a very
        // thin picture at 2 instead of 0, and its upper bound is even too.
        std::int64_t out = 2 * roundedInt64(s * scale * 0.5).value_or(0);
        return static_cast<int>(std::clamp<std::int64_t>(out, 2, INT_MAX - 1));
    };
    return {side(w), side(h)};
}

ScalingDecision ProbeResult::scalingDecision(ResolutionFilter filter) const {
    // Sorting the sides makes rotation irrelevant, so the coded size will do. Exceeding one limit
    // is enough: 1440x1440 is above full HD because its shorter side passes 1080.
    int longer = std::max(width, height);
    int shorter = std::min(width, height);
    enum { unknown, above, within } size =
        shorter < 1 ? unknown : (longer > 1920 || shorter > 1080) ? above : within;
    switch (filter) {
    case ResolutionFilter::aboveFullHD:
        // An unknown size also ends up here as not selected, while the other two filters report it
        // as unknownSize.
        return size == above ? ScalingDecision::selectedAboveFullHD : ScalingDecision::notSelectedWithinFullHD;
    case ResolutionFilter::fullHD:
        if (size == unknown) return ScalingDecision::unknownSize;
        return size == above ? ScalingDecision::notSelectedAboveFullHD : ScalingDecision::selectedWithinFullHD;
    case ResolutionFilter::all:
        if (size == unknown) return ScalingDecision::unknownSize;
        return size == above ? ScalingDecision::selectedAboveFullHD : ScalingDecision::selectedWithinFullHD;
    }
    return ScalingDecision::unknownSize;
}

void to_json(Json& j, const ProbeResult& p) {
    j = Json::object();
    // JSON has no NaN or infinity: an unusable duration is unknown, an unusable rate is 0.
    if (p.duration && std::isfinite(p.duration->count())) j["duration"] = p.duration->count();
    j["sizeBytes"] = p.sizeBytes;
    j["container"] = p.container;
    j["videoCodec"] = p.videoCodec;
    j["audioCodec"] = p.audioCodec;
    j["width"] = p.width;
    j["height"] = p.height;
    j["pixelFormat"] = p.pixelFormat;
    j["colorTransfer"] = p.colorTransfer;
    j["colorPrimaries"] = p.colorPrimaries;
    j["colorSpace"] = p.colorSpace;
    j["frameRate"] = std::isfinite(p.frameRate) ? p.frameRate : 0.0;
    json::putOptional(j, "dolbyVisionProfile", p.dolbyVisionProfile);
    json::putOptional(j, "dolbyVisionCompatibilityID", p.dolbyVisionCompatibilityID);
    j["rotation"] = p.rotation;
    json::putOptional(j, "dolbyVisionRPUPresent", p.dolbyVisionRPUPresent);
    json::putOptional(j, "dolbyVisionBLPresent", p.dolbyVisionBLPresent);
    json::putOptional(j, "dolbyVisionELPresent", p.dolbyVisionELPresent);
    j["videoTimeBase"] = p.videoTimeBase;
    json::putOptional(j, "ambientViewingEnvironment", p.ambientViewingEnvironment);
}

void from_json(const Json& j, ProbeResult& p) {
    json::requireObject(j, "probe result");
    // to_json leaves out an unusable duration, so this key has to be optional; the frame rate is
    // written even when unusable, as 0, and can be required.
    p.duration = json::optional<Seconds>(j, "duration");
    p.sizeBytes = json::required<std::int64_t>(j, "sizeBytes");
    p.container = json::required<std::string>(j, "container");
    p.videoCodec = json::required<std::string>(j, "videoCodec");
    p.audioCodec = json::required<std::string>(j, "audioCodec");
    p.width = json::required<int>(j, "width");
    p.height = json::required<int>(j, "height");
    p.pixelFormat = json::required<std::string>(j, "pixelFormat");
    p.colorTransfer = json::required<std::string>(j, "colorTransfer");
    p.colorPrimaries = json::required<std::string>(j, "colorPrimaries");
    p.colorSpace = json::required<std::string>(j, "colorSpace");
    p.frameRate = json::required<double>(j, "frameRate");
    p.dolbyVisionProfile = json::optional<int>(j, "dolbyVisionProfile");
    p.dolbyVisionCompatibilityID = json::optional<int>(j, "dolbyVisionCompatibilityID");
    p.rotation = json::required<int>(j, "rotation");
    p.dolbyVisionRPUPresent = json::optional<bool>(j, "dolbyVisionRPUPresent");
    p.dolbyVisionBLPresent = json::optional<bool>(j, "dolbyVisionBLPresent");
    p.dolbyVisionELPresent = json::optional<bool>(j, "dolbyVisionELPresent");
    p.videoTimeBase = json::required<std::string>(j, "videoTimeBase");
    p.ambientViewingEnvironment = json::optional<std::string>(j, "ambientViewingEnvironment");
}

} // namespace shrinkwell
