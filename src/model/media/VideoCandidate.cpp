/*
 * Turns what is known about a library video into warnings, a size class, JSON and a guessed frame
 * rate. risks() combines the candidate's own flags with its probe and encodes the Dolby Vision
 * profile as one number, which the risk's id and consequence texts read back. FrameRateShare first
 * averages the header frame rates of similar clips, grouped by size, HDR and bitrate, then
 * filled() gives that average to clips without a header rate. The averages come from the list
 * passed in, so a different list can give the same clip a different guess.
 */
#include "model/media/VideoCandidate.h"

#include "runtime/Numbers.h"
#include "runtime/JsonDates.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

// Packs profile and compatibility ID into one number that profileText() takes apart again: profile
// 8 with ID 4 becomes 84 and reads "8.4". Profile 8 without an ID stays 8, and profile 5 stays 5
// whatever its ID.
int MediaRisk::profileCode(int profile, std::optional<int> compatibilityID) {
    if (profile == 8) return compatibilityID ? 80 + *compatibilityID : 8;
    return profile;
}

std::string MediaRisk::profileText(int code) {
    if (code < 10) return std::to_string(code);
    return std::to_string(code / 10) + "." + std::to_string(code % 10);
}

std::string MediaRisk::id() const {
    switch (kind) {
    case Kind::slomo: return "Slo-mo";
    case Kind::cinematic: return "Cinematic";
    case Kind::dolbyVision:
    // Kept and lost Dolby Vision share one id, so the id alone does not tell which of them
    // applies.
    case Kind::dolbyVisionKept: return "Dolby Vision " + profileText(profile);
    case Kind::hdr: return "HDR";
    case Kind::timelapse: return "Time-lapse";
    }
    return {};
}

// The tools argument affects just the Cinematic text, which gains an install hint when they are
// absent.
std::string MediaRisk::consequence(ShippedTools tools) const {
    switch (kind) {
    case Kind::slomo:
        return "Slo-mo is kept: the copy keeps the original frame rate and the slow-motion range, and you can "
               "still change the range in the library. After import the copy is checked to be Slo-mo in the library.";
    case Kind::cinematic: {
        std::string text =
            "Cinematic is kept: only the main picture is re-encoded, at its own size; the depth map and focus data "
            "are carried over unchanged, so you can still change focus and depth of field in the library. After import "
            "the copy is checked to be Cinematic in the library.";
        if (tools == ShippedTools::absent) text += " Needs MP4Box (sudo apt install gpac).";
        return text;
    }
    case Kind::dolbyVision:
        // Comparing with 5 works because profileCode() passes this profile through unchanged.
        if (profile == 5)
            return "The Dolby Vision layer will be lost: only iPhone profile 8.4 (HLG) is carried over. Profile 5 "
                   "has no backward-compatible base layer, so colours of the copy will be wrong.";
        return "The Dolby Vision layer will be lost: only iPhone profile 8.4 (HLG) is carried over. Base HDR "
               "remains \u2014 the wider range is kept, but without per-frame tone mapping.";
    case Kind::dolbyVisionKept:
        return "Dolby Vision 8.4 is kept. The copy\u2019s per-frame metadata is checked against the original "
               "before the copy is accepted.";
    case Kind::hdr:
        return "HDR is preserved: the result stays 10-bit with the same transfer characteristic. Brightness "
               "cannot be judged automatically, so check one clip on an HDR display.";
    case Kind::timelapse:
        return "Handled as ordinary video \u2014 the speed-up is already baked into the frames and is not lost.";
    }
    return {};
}

bool MediaMetadata::hasDate() const {
    return !keysCreationDate.empty() || !quickTimeCreateDate.empty() || !exifDateTimeOriginal.empty() ||
           !xmpDateCreated.empty() || !matroskaDateTimeOriginal.empty();
}

// A latitude or longitude alone is no position; both are needed unless the combined text is
// present.
bool MediaMetadata::hasGPS() const {
    return !gpsCoordinates.empty() || (!gpsLatitude.empty() && !gpsLongitude.empty());
}

// The minimum side applies only to videos above full HD. With a minimum of 3000, 2560x1440 is
// excluded and 3840x2160 is aboveFullHD, yet 1280x720 is still fullHDOrLess. A missing side
// excludes the video.
SourceResolution classifySourceResolution(int width, int height, int minLongestSide) {
    int longer = std::max(width, height);
    int shorter = std::min(width, height);
    if (shorter <= 0) return SourceResolution::excluded;
    if (longer > 1920 || shorter > 1080)
        return longer < minLongestSide ? SourceResolution::excluded : SourceResolution::aboveFullHD;
    return SourceResolution::fullHDOrLess;
}

// The order of the checks is the order of the resulting list. Dolby Vision and HDR entries need a
// probe, the other three do not.
std::vector<MediaRisk> VideoCandidate::risks() const {
    std::vector<MediaRisk> list;
    if (isCinematic) list.push_back(MediaRisk::cinematic());
    if (isSlomo) list.push_back(MediaRisk::slomo());
    if (probe && probe->dolbyVisionProfile) {
        int code = MediaRisk::profileCode(*probe->dolbyVisionProfile, probe->dolbyVisionCompatibilityID);
        list.push_back(probe->keepsDolbyVision() ? MediaRisk::dolbyVisionKept(code) : MediaRisk::dolbyVision(code));
    }
    // This is independent of the Dolby Vision entry: a kept 8.4 clip has an HLG transfer, so it
    // gets both.
    if (probe && probe->isHDR()) list.push_back(MediaRisk::hdr());
    if (isTimelapse) list.push_back(MediaRisk::timelapse());
    return list;
}

void to_json(Json& j, const VideoCandidate& c) {
    j = Json::object();
    j["id"] = c.id;
    j["filename"] = c.filename;
    j["pixelWidth"] = c.pixelWidth;
    j["pixelHeight"] = c.pixelHeight;
    j["duration"] = std::isfinite(c.duration.count()) ? c.duration.count() : 0.0; // JSON has no NaN: unknown is 0
    j["sizeBytes"] = c.sizeBytes;
    json::putIsoDate(j, "creationDate", c.creationDate);
    json::putIsoDate(j, "modificationDate", c.modificationDate);
    j["isSlomo"] = c.isSlomo;
    j["isTimelapse"] = c.isTimelapse;
    j["isCinematic"] = c.isCinematic;
    json::putOptional(j, "probe", c.probe);
    json::putOptional(j, "isEdited", c.isEdited);
    json::putOptional(j, "originalCompanionBytes", c.originalCompanionBytes);
    json::putOptional(j, "editBytes", c.editBytes);
    json::putOptional(j, "isSpatial", c.isSpatial);
    json::putOptional(j, "photosHDR", c.photosHDR);
    // An unusable rate is left out instead of written as 0, because filled() takes any header rate
    // that is present as known and would then make no guess.
    if (c.headerFrameRate && std::isfinite(*c.headerFrameRate)) j["headerFrameRate"] = *c.headerFrameRate;
    json::putOptional(j, "headerHDR", c.headerHDR);
    json::putOptional(j, "headerChecked", c.headerChecked);
    if (c.expectedFrameRate && std::isfinite(*c.expectedFrameRate)) j["expectedFrameRate"] = *c.expectedFrameRate;
}

void from_json(const Json& j, VideoCandidate& c) {
    json::requireObject(j, "video candidate");
    c.id = json::required<std::string>(j, "id");
    c.filename = json::required<std::string>(j, "filename");
    c.pixelWidth = json::required<int>(j, "pixelWidth");
    c.pixelHeight = json::required<int>(j, "pixelHeight");
    c.duration = Seconds(json::required<double>(j, "duration"));
    c.sizeBytes = json::required<std::int64_t>(j, "sizeBytes");
    c.creationDate = json::optionalIsoDate(j, "creationDate");
    c.modificationDate = json::optionalIsoDate(j, "modificationDate");
    c.isSlomo = json::required<bool>(j, "isSlomo");
    c.isTimelapse = json::required<bool>(j, "isTimelapse");
    c.isCinematic = json::required<bool>(j, "isCinematic");
    c.probe = json::optional<ProbeResult>(j, "probe");
    c.isEdited = json::optional<bool>(j, "isEdited");
    c.originalCompanionBytes = json::optional<std::int64_t>(j, "originalCompanionBytes");
    c.editBytes = json::optional<std::int64_t>(j, "editBytes");
    c.isSpatial = json::optional<bool>(j, "isSpatial");
    c.photosHDR = json::optional<bool>(j, "photosHDR");
    c.headerFrameRate = json::optional<double>(j, "headerFrameRate");
    c.headerHDR = json::optional<bool>(j, "headerHDR");
    c.headerChecked = json::optional<bool>(j, "headerChecked");
    c.expectedFrameRate = json::optional<double>(j, "expectedFrameRate");
}

// Clips share a key when their long side falls in the same class, their HDR state matches and
// their bitrate rounds to the same step. Clips without a usable duration or size get no key.
std::optional<FrameRateShare::Key> FrameRateShare::key(const VideoCandidate& c) {
    if (!(c.duration > Seconds::zero()) || c.sizeBytes <= 0) return std::nullopt;
    double mbps = static_cast<double>(c.sizeBytes) * 8.0 / c.duration.count() / 1'000'000.0;
    // Written as a negated comparison so that NaN is refused as well.
    if (!(mbps > 0.1)) return std::nullopt;
    // A near-zero duration makes the bitrate infinite: such a candidate takes no part.
    auto step = roundedInt(std::log(mbps) / std::log(1.5));
    if (!step) return std::nullopt;
    int longest = std::max(c.pixelWidth, c.pixelHeight);
    int longSide = longest < 1800 ? 1 : longest < 3000 ? 2 : 4;
    // The header's answer wins even when it is false; the library's flag counts only while the
    // header gave none, and no answer from either means SDR.
    bool hdr = c.headerHDR ? *c.headerHDR : c.photosHDR.value_or(false);
    return Key{longSide, hdr, *step};
}

FrameRateShare::FrameRateShare(const std::vector<VideoCandidate>& candidates) {
    for (const auto& c : candidates) {
        if (!c.headerFrameRate || !(*c.headerFrameRate > 0)) continue;
        auto k = key(c);
        if (!k) continue;
        Group& group = groups[*k];
        group.count += 1;
        // Clamping stops unusual clips from dominating the average: a 240 fps recording counts as
        // 60.
        group.sum += std::clamp(*c.headerFrameRate, 24.0, 60.0);
    }
}

std::vector<VideoCandidate> FrameRateShare::filled(std::vector<VideoCandidate> candidates) {
    // The averages are complete before the loop changes anything, and they use header rates alone,
    // so guesses never feed further guesses.
    FrameRateShare share(candidates);
    for (auto& c : candidates) {
        // Clears a guess from an earlier run first, so it cannot outlive a newly read header rate
        // or a group that has become too small.
        c.expectedFrameRate.reset();
        if (c.headerFrameRate) continue;
        auto k = key(c);
        if (!k) continue;
        auto it = share.groups.find(*k);
        // Fewer than five known clips give no guess. Five at 30, 30, 30, 60 and 60 give 210 / 5 =
        // 42.
        if (it != share.groups.end() && it->second.count >= 5) c.expectedFrameRate = it->second.sum / it->second.count;
    }
    return candidates;
}

} // namespace shrinkwell
