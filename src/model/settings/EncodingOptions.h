#pragma once
// A video copy's encoding profile: quality level and presets, rate factors and sound.
#include "model/settings/OutputFormat.h"
#include "runtime/Dates.h"
#include "runtime/Hashing.h"
#include "model/settings/SettingsEnums.h"

#include <optional>
#include <string>
#include <vector>

namespace shrinkwell {

struct TranscodeConfig;

// The quality level of a video copy, for both encoders (stored under an older, hardware-only name).
// `automatic` derives the level from the rate factors.
enum class QualityLevel { automatic, low, standard, high };
SHRINKWELL_RAW_ENUM(QualityLevel, {QualityLevel::automatic, "automatic"},
                    {QualityLevel::low, "low"}, {QualityLevel::standard, "standard"},
                    {QualityLevel::high, "high"})

// Menus offer the three concrete levels only.
template <>
inline std::vector<QualityLevel> allCases<QualityLevel>() {
    return {QualityLevel::low, QualityLevel::standard, QualityLevel::high};
}

// The level read off an SDR rate factor: below 24 high, 24 to 26 standard, 27 and above low.
QualityLevel crfLevel(int sdrCRF);

// AAC bitrates in kbit/s; stored as the number.
enum class AACBitrate { k128 = 128, k160 = 160, k192 = 192, k256 = 256 };
inline int kbps(AACBitrate bitrate) { return static_cast<int>(bitrate); }
std::optional<AACBitrate> aacBitrate(int kbps);
void to_json(Json& j, AACBitrate bitrate);
void from_json(const Json& j, AACBitrate& bitrate);
template <>
inline std::vector<AACBitrate> allCases<AACBitrate>() {
    return {AACBitrate::k128, AACBitrate::k160, AACBitrate::k192, AACBitrate::k256};
}

enum class QualityPreset { high, standard, low, smallest, custom };
SHRINKWELL_RAW_ENUM(QualityPreset, {QualityPreset::high, "high"}, {QualityPreset::standard, "standard"},
                    {QualityPreset::low, "low"}, {QualityPreset::smallest, "smallest"},
                    {QualityPreset::custom, "custom"})

struct QualityPresetValues {
    OutputResolution resolution = OutputResolution::original;
    FrameRateLimit frameRate = FrameRateLimit::original;
    int sdrCRF = 0;
    int hdrCRF = 0;
    ScalingAlgorithm scaler = ScalingAlgorithm::lanczos;
    bool operator==(const QualityPresetValues&) const = default;
};

// The preset's values; none for `custom`.
std::optional<QualityPresetValues> values(QualityPreset preset);
// The first preset whose values equal these; `custom` when none does.
QualityPreset matchingPreset(const QualityPresetValues& values);
// high -> high; standard and automatic -> standard; low -> low.
QualityPreset presetForLevel(QualityLevel level);

// Every choice for re-encoding one video; a queued job keeps its own copy.
struct EncodingProfile {
    Encoder encoder = Encoder::libx265;
    std::string x265Preset = "medium";
    int sdrCRF = 24;
    int hdrCRF = 22;
    OutputFormat output;
    AudioMode audioMode = AudioMode::copy;
    AACBitrate aacBitrate = AACBitrate::k192;
    QualityLevel qualityLevel = QualityLevel::automatic;
    // Absent behaves as false everywhere; only true counts.
    std::optional<bool> usesMeasuredQuality;
    std::optional<bool> followsQualityLevel;

    bool measured() const { return usesMeasuredQuality.value_or(false); }
    bool followsLevel() const { return followsQualityLevel.value_or(false); }

    QualityPreset qualityPreset() const;
    // The level whose VMAF target a quality search aims at; none encodes at the fixed setting.
    std::optional<QualityLevel> measuredQuality() const;
    // The level that decides an automatic resolution.
    QualityLevel resolutionLevel() const;
    // Automatic or level-following resolutions made concrete.
    EncodingProfile resolvingResolution() const;
    EncodingProfile withVideoQuality(QualityLevel level) const;
    // "1080p · CRF 24 · x265 medium".
    std::string summary() const;
    // Estimates are reused only for an identical encode: twelve texts joined by "|".
    std::string estimateKey() const;
    // Defined with TranscodeConfig.
    TranscodeConfig transcodeConfig(Seconds maxDurationDifference, std::optional<std::string> searchMarker) const;

    bool operator==(const EncodingProfile&) const = default;
};

void to_json(Json& j, const EncodingProfile& profile);
void from_json(const Json& j, EncodingProfile& profile);

} // namespace shrinkwell

template <>
struct std::hash<shrinkwell::EncodingProfile> {
    std::size_t operator()(const shrinkwell::EncodingProfile& p) const {
        return shrinkwell::hashFields(p.encoder, p.x265Preset, p.sdrCRF, p.hdrCRF, p.output, p.audioMode,
                                      p.aacBitrate, p.qualityLevel, p.usesMeasuredQuality,
                                      p.followsQualityLevel);
    }
};
