#pragma once
// What probing a video found: its streams, size, rates, colour and the scaling it calls for.
#include "model/settings/OutputFormat.h"
#include "runtime/Dates.h"
#include "runtime/Hashing.h"
#include "model/settings/SettingsEnums.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace shrinkwell {

// Whether a turn of `degrees` (either sign, any number of whole turns) swaps width and height.
bool isQuarterTurn(int degrees);

enum class ScalingDecision {
    notSelectedWithinFullHD,
    unknownSize,
    notSelectedAboveFullHD,
    selectedAboveFullHD,
    selectedWithinFullHD,
};

// What probing found about one video file. Texts keep ffprobe's own vocabulary; an empty text
// or 0 means the fact is unknown.
struct ProbeResult {
    std::optional<Seconds> duration;
    std::int64_t sizeBytes = 0;
    std::string container;
    std::string videoCodec;
    std::string audioCodec;
    int width = 0; // coded, before rotation
    int height = 0;
    std::string pixelFormat;
    std::string colorTransfer;
    std::string colorPrimaries;
    std::string colorSpace;
    double frameRate = 0;
    std::optional<int> dolbyVisionProfile;
    std::optional<int> dolbyVisionCompatibilityID;
    int rotation = 0; // degrees, may be negative
    std::optional<bool> dolbyVisionRPUPresent;
    std::optional<bool> dolbyVisionBLPresent;
    std::optional<bool> dolbyVisionELPresent;
    std::string videoTimeBase;
    std::optional<std::string> ambientViewingEnvironment;

    // Only iPhone Dolby Vision 8.4 (HLG, no enhancement layer) is carried over.
    bool keepsDolbyVision() const;
    // The source has Dolby Vision that the copy does not keep.
    bool losesDolbyVision() const;
    // "arib-std-b67" (HLG) and "smpte2084" (PQ).
    static const std::set<std::string>& hdrTransfers();
    bool isHDR() const { return hdrTransfers().count(colorTransfer) > 0; }
    // The size as shown: width and height swapped for a quarter turn.
    FrameSize displaySize() const;
    // The display size fitted into full HD, never enlarged, sides even.
    FrameSize targetSize() const;
    ScalingDecision scalingDecision(ResolutionFilter filter) const;

    bool operator==(const ProbeResult&) const = default;
};

void to_json(Json& j, const ProbeResult& probe);
void from_json(const Json& j, ProbeResult& probe);

} // namespace shrinkwell

template <>
struct std::hash<shrinkwell::ProbeResult> {
    std::size_t operator()(const shrinkwell::ProbeResult& p) const {
        return shrinkwell::hashFields(p.duration, p.sizeBytes, p.container, p.videoCodec, p.audioCodec, p.width,
                                      p.height, p.pixelFormat, p.colorTransfer, p.colorPrimaries, p.colorSpace,
                                      p.frameRate, p.dolbyVisionProfile, p.dolbyVisionCompatibilityID, p.rotation,
                                      p.dolbyVisionRPUPresent, p.dolbyVisionBLPresent, p.dolbyVisionELPresent,
                                      p.videoTimeBase, p.ambientViewingEnvironment);
    }
};
