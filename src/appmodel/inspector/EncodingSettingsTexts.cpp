/*
 * Words the encoding settings section from item profiles, probe results and tool availability.
 * `summary` describes the whole selection, `resultSummary` works out before and after for one
 * video, and `compatibilityNotes` scans all items for Dolby Vision limits. The help functions map
 * a picker's choice to fixed text. Nothing is stored or changed here.
 */
#include "appmodel/inspector/EncodingSettingsTexts.h"

#include "appmodel/inspector/VideoInfoTexts.h"
#include "model/media/Format.h"

#include <set>

namespace shrinkwell::EncodingSettingsTexts {

std::string summary(const std::vector<EncodingProfile>& profiles, const OutputFormat& settingsFormat) {
    // The set merges equal titles, so profiles that differ only in other settings still count as
    // one size. Three items titled "1080p", "1080p" and "720p" leave two entries and read "Mixed";
    // an empty list reads "Mixed" too.
    std::set<std::string> titles;
    for (const auto& profile : profiles) titles.insert(profile.output.resolutionTitle());
    std::string size = titles.size() == 1 ? *titles.begin() : "Mixed";
    std::string rate;
    if (settingsFormat.frameRate == FrameRateLimit::original)
        rate = "source fps";
    else if (settingsFormat.frameRate == FrameRateLimit::custom)
        rate = "\u2264" + Format::frameRate(settingsFormat.customFrameRate) + " fps";
    else
        rate = "\u2264" + title(settingsFormat.frameRate) + " fps";
    return size + " \u00B7 " + rate;
}

std::vector<std::string> compatibilityNotes(const std::vector<MediaItem>& items, const Tools& tools) {
    // One flag per kind of clip, so each note appears at most once however many clips call for it.
    bool keepable = false, unkeepable = false;
    for (const auto& item : items) {
        // Unprobed items raise no note, as their Dolby Vision profile is not known.
        if (!item.probe) continue;
        if (item.probe->keepsDolbyVision())
            keepable = true;
        else if (item.probe->dolbyVisionProfile)
            unkeepable = true;
    }
    std::vector<std::string> notes;
    // Depends on MP4Box alone, not on the chosen encoder, because a hardware encode may be retried
    // in software. The advice differs by whether the application ships its tools.
    if (keepable && !tools.hasMP4Box)
        notes.push_back("Software encoding of Dolby Vision 8.4 requires MP4Box, including when hardware encoding needs a "
                        "retry. " +
                        std::string(tools.shipsTools ? "Reinstall Pressbloom to restore it."
                                                     : "Install it with \u201Csudo apt install gpac\u201D."));
    // The same setting decides the outcome the note describes: with Dolby Vision included the
    // clips are converted without their layer, otherwise they are skipped.
    if (unkeepable)
        notes.push_back(tools.includeDolbyVision
                            ? "Some clips have a Dolby Vision profile that cannot be kept: they lose the Dolby Vision "
                              "layer but stay HDR."
                            : "Some clips have a Dolby Vision profile that cannot be kept; they will be skipped (see "
                              "Settings \u2192 General).");
    return notes;
}

std::optional<Result> resultSummary(const MediaItem& item, const EncodingProfile& profile) {
    auto source = VideoInfoTexts::shownSize(item);
    if (!source) return std::nullopt;
    auto kind = item.videoKindToPreserve();
    // The target starts as the source size and stays so for a cinematic video, whatever resolution
    // the profile asks for: 3840×2160 remains 3840×2160 even under a 1080p profile.
    FrameSize target{source->first, source->second};
    if (kind != VideoKind::cinematic) target = profile.output.targetSize(source->first, source->second);
    Result result{std::to_string(source->first) + "\u00D7" + std::to_string(source->second),
                  std::to_string(target.width) + "\u00D7" + std::to_string(target.height)};
    // Without a usable source rate both texts give the size alone.
    if (item.probe && item.probe->frameRate > 0) {
        std::string sourceRate = VideoInfoTexts::rateNumber(item.probe->frameRate);
        std::string targetRate = sourceRate;
        // A video with a kind to preserve keeps its source rate. For others the rate changes only
        // when the output yields a target for it; otherwise both sides show the same number.
        if (!kind)
            if (auto converted = profile.output.frameRateTarget(item.probe->frameRate))
                targetRate = VideoInfoTexts::rateNumber(converted->value());
        result.from += " \u00B7 " + sourceRate + " fps";
        result.to += " \u00B7 " + targetRate + " fps";
    }
    return result;
}

// The encoder and preset names are plain text, not read from any configuration, so they must be
// kept in step by hand when a mode changes.
std::string speedHelp(SpeedMode mode) {
    switch (mode) {
    case SpeedMode::maximum:
        return "libx265, preset medium. The smallest files at a given quality, and the slowest by a wide margin.";
    case SpeedMode::balanced:
        return "libx265, preset veryfast. Several times quicker than Maximum; files come out somewhat larger at the "
               "same CRF.";
    case SpeedMode::fast:
        return "Hardware (VAAPI) HEVC with Lanczos scaling. If the selected settings require software or the copy "
               "fails verification, Pressbloom retries with x265.";
    case SpeedMode::custom:
        return "Encoder and preset are set by hand below.";
    }
    // Reached only for a value outside the named modes. With no default case, compilers can warn
    // when a new mode lacks its text.
    return {};
}

// The wording ranks the scalers against each other, so adding or removing one may call for
// rewording its neighbours.
std::string scalerHelp(ScalingAlgorithm scaler) {
    switch (scaler) {
    case ScalingAlgorithm::lanczos:
        return "Sharpest downscaling. The previous default.";
    case ScalingAlgorithm::spline:
        return "Close to Lanczos with slightly less ringing.";
    case ScalingAlgorithm::bicubic:
        return "Softer, a little faster.";
    case ScalingAlgorithm::bilinear:
        return "Fastest and softest.";
    }
    return {};
}

} // namespace shrinkwell::EncodingSettingsTexts
