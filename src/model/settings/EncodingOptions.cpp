/*
 * Derives the quality side of a video encode from a profile's rate factors, level and resolution,
 * and writes profiles to JSON and back. Rate factors map to levels, levels to presets and presets
 * to concrete values; the profile's methods combine these, and the encoder and the measured flag
 * help decide whether an explicit level or the factors win. The methods leave the profile they are
 * called on unchanged, so a caller has to keep the returned copy.
 */
#include "model/settings/EncodingOptions.h"

#include "model/media/Format.h"
#include "runtime/Json.h"
#include "runtime/Numbers.h"
#include "runtime/Text.h"

namespace shrinkwell {

namespace {

const char* levelWord(QualityLevel level) {
    switch (level) {
    case QualityLevel::low: return "low";
    case QualityLevel::high: return "high";
    // summary() replaces automatic by the rate factor's level before it asks for a word.
    case QualityLevel::standard:
    case QualityLevel::automatic: break;
    }
    return "medium";
}

std::string frameRateLimitText(const OutputFormat& output) {
    if (output.frameRate != FrameRateLimit::custom) return title(output.frameRate);
    if (!output.customFrameRate) return "Custom";
    return Format::frameRate(output.customFrameRate);
}

} // namespace

// The presets' own factors must stay inside their level: 22 is high, 24 standard, 27 low. Moving a
// bound past one of them would make qualityPreset() report custom for a measured hardware profile
// set to that level.
QualityLevel crfLevel(int sdrCRF) {
    if (sdrCRF < 24) return QualityLevel::high;
    if (sdrCRF <= 26) return QualityLevel::standard;
    return QualityLevel::low;
}

// Matches exactly, without rounding to the nearest rate: 192 gives k192, 200 gives none.
std::optional<AACBitrate> aacBitrate(int value) {
    for (auto b : allCases<AACBitrate>())
        if (kbps(b) == value) return b;
    return std::nullopt;
}

void to_json(Json& j, AACBitrate bitrate) { j = kbps(bitrate); }

void from_json(const Json& j, AACBitrate& bitrate) {
    std::optional<AACBitrate> b;
    // A text such as "192" or a fraction stays unmatched and ends in the error below, before the
    // target is touched.
    if (j.is_number_integer()) b = aacBitrate(j.get<int>());
    if (!b) throw JsonFormatError("\u201C" + dumpJson(j) + "\u201D is not a known AAC bitrate.");
    bitrate = *b;
}

std::optional<QualityPresetValues> values(QualityPreset preset) {
    using R = OutputResolution;
    using F = FrameRateLimit;
    constexpr auto lanczos = ScalingAlgorithm::lanczos;
    switch (preset) {
    case QualityPreset::high: return QualityPresetValues{R::original, F::original, 22, 20, lanczos};
    case QualityPreset::standard: return QualityPresetValues{R::p1080, F::original, 24, 22, lanczos};
    case QualityPreset::low: return QualityPresetValues{R::p1080, F::original, 27, 25, lanczos};
    case QualityPreset::smallest: return QualityPresetValues{R::p720, F::fps29_97, 30, 28, lanczos};
    case QualityPreset::custom: return std::nullopt;
    }
    return std::nullopt;
}

// `custom` has no values, and an empty optional equals no value, so the loop cannot return it. No
// preset holds an automatic resolution either, so an unresolved profile with factors 24 and 22
// counts as custom.
QualityPreset matchingPreset(const QualityPresetValues& v) {
    for (auto preset : allCases<QualityPreset>())
        if (values(preset) == v) return preset;
    return QualityPreset::custom;
}

QualityPreset presetForLevel(QualityLevel level) {
    switch (level) {
    case QualityLevel::high: return QualityPreset::high;
    case QualityLevel::low: return QualityPreset::low;
    case QualityLevel::standard:
    case QualityLevel::automatic: break;
    }
    return QualityPreset::standard;
}

QualityPreset EncodingProfile::qualityPreset() const {
    QualityPreset m = matchingPreset({output.resolution, output.frameRate, sdrCRF, hdrCRF, output.scaler});
    // With a measured explicit level on the hardware encoder, matching values are not enough: at
    // level low with SDR factor 24 the factor says standard, so the result is custom even if every
    // value equals the standard preset.
    if (encoder == Encoder::hardware && qualityLevel != QualityLevel::automatic && measured())
        return crfLevel(sdrCRF) == qualityLevel ? m : QualityPreset::custom;
    return m;
}

std::optional<QualityLevel> EncodingProfile::measuredQuality() const {
    // Automatic is searched for even when the measured flag is absent; an explicit level needs the
    // flag.
    if (qualityLevel == QualityLevel::automatic) return crfLevel(sdrCRF);
    if (measured()) return qualityLevel;
    return std::nullopt;
}

QualityLevel EncodingProfile::resolutionLevel() const {
    // Unlike measuredQuality(), an explicit level also counts for the hardware encoder without the
    // flag. For x265 without it the rate factor decides: level high at factor 27 resolves as low.
    if (qualityLevel != QualityLevel::automatic && (measured() || encoder == Encoder::hardware))
        return qualityLevel;
    return crfLevel(sdrCRF);
}

EncodingProfile EncodingProfile::resolvingResolution() const {
    // A concrete resolution is kept unless it was itself derived from a level.
    if (output.resolution != OutputResolution::automatic && !followsLevel()) return *this;
    EncodingProfile copy = *this;
    copy.output.resolution =
        resolutionLevel() == QualityLevel::high ? OutputResolution::original : OutputResolution::p1080;
    // The custom short side belongs to a resolution that has just been replaced; left in place it
    // would still enter estimateKey() and equality.
    copy.output.customShortSide.reset();
    // Marks the now concrete resolution as derived, so a later change of level picks it again:
    // 1080p at level low becomes the original size at level high.
    copy.followsQualityLevel = true;
    return copy;
}

EncodingProfile EncodingProfile::withVideoQuality(QualityLevel level) const {
    EncodingProfile copy = *this;
    copy.qualityLevel = level;
    copy.usesMeasuredQuality = true;
    // presetForLevel() cannot return `custom`, so the values are present. Just the two rate
    // factors are taken; the preset's resolution, frame rate and scaler are not.
    auto preset = values(presetForLevel(level));
    copy.sdrCRF = preset->sdrCRF;
    copy.hdrCRF = preset->hdrCRF;
    // Has to come last, because the resolution is derived from the level, flag and factors set
    // above.
    return copy.resolvingResolution();
}

std::string EncodingProfile::summary() const {
    std::vector<std::string> parts;
    parts.push_back(output.resolution == OutputResolution::original ? "Original size" : output.resolutionTitle());
    if (output.frameRate != FrameRateLimit::original)
        parts.push_back("\u2264" + frameRateLimitText(output) + " fps");
    if (encoder == Encoder::hardware) {
        auto level = qualityLevel == QualityLevel::automatic ? crfLevel(sdrCRF) : qualityLevel;
        parts.push_back(std::string("Hardware ") + levelWord(level));
    } else {
        parts.push_back("CRF " + std::to_string(sdrCRF));
        parts.push_back("x265 " + x265Preset);
    }
    // Inside this method the name means the member, which hides the free function aacBitrate(int).
    if (audioMode == AudioMode::aac) parts.push_back("AAC " + std::to_string(kbps(aacBitrate)) + "k");
    std::string text;
    for (const auto& part : parts) {
        if (!text.empty()) text += " \u00B7 ";
        text += part;
    }
    return text;
}

std::string EncodingProfile::estimateKey() const {
    std::string tag;
    if (encoder == Encoder::hardware) {
        // The first tag covers the cases where measuredQuality() returns a level, the second a
        // fixed explicit level.
        tag = qualityLevel == QualityLevel::automatic || measured() ? "native-quality-bands-v6" : "native-hevc-v1";
    } else {
        // A VMAF-targeted x265 estimate must not be reused for a fixed-CRF encode at the same level
        // (or the other way round). Automatic is always measured, at the CRF level, so its key stays.
        tag = qualityLevel != QualityLevel::automatic && measured() ? "libx265-measured" : "libx265";
    }
    // The order and number of the texts are part of the key, so changing them makes earlier keys
    // stop matching. The measured flag enters through the tag alone, and followsQualityLevel is
    // left out because the resolution itself is listed.
    std::vector<std::string> parts = {
        tag,
        x265Preset,
        std::to_string(sdrCRF),
        std::to_string(hdrCRF),
        rawValue(output.resolution),
        rawValue(output.frameRate),
        rawValue(output.scaler),
        std::to_string(output.customShortSide.value_or(0)),
        output.customFrameRate ? shortestDecimal(*output.customFrameRate) : "0.0",
        rawValue(audioMode),
        std::to_string(kbps(aacBitrate)),
        rawValue(qualityLevel),
    };
    return joined(parts, "|");
}

void to_json(Json& j, const EncodingProfile& p) {
    j = Json::object();
    j["encoder"] = p.encoder;
    j["x265Preset"] = p.x265Preset;
    j["sdrCRF"] = p.sdrCRF;
    j["hdrCRF"] = p.hdrCRF;
    j["output"] = p.output;
    j["audioMode"] = p.audioMode;
    j["aacBitrate"] = p.aacBitrate;
    j["videoToolboxQuality"] = p.qualityLevel;
    json::putOptional(j, "usesMeasuredQuality", p.usesMeasuredQuality);
    json::putOptional(j, "followsQualityLevel", p.followsQualityLevel);
}

// Fields are assigned one by one, so an error partway leaves the earlier ones already overwritten.
// The level is read from the same older key that to_json writes.
void from_json(const Json& j, EncodingProfile& p) {
    json::requireObject(j, "encoding profile");
    p.encoder = json::required<Encoder>(j, "encoder");
    p.x265Preset = json::required<std::string>(j, "x265Preset");
    p.sdrCRF = json::required<int>(j, "sdrCRF");
    p.hdrCRF = json::required<int>(j, "hdrCRF");
    p.output = json::required<OutputFormat>(j, "output");
    p.audioMode = json::required<AudioMode>(j, "audioMode");
    p.aacBitrate = json::required<AACBitrate>(j, "aacBitrate");
    p.qualityLevel = json::required<QualityLevel>(j, "videoToolboxQuality");
    p.usesMeasuredQuality = json::optional<bool>(j, "usesMeasuredQuality");
    p.followsQualityLevel = json::optional<bool>(j, "followsQualityLevel");
}

} // namespace shrinkwell
