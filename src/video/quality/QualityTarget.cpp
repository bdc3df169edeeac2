/*
 * Turns a quality level and the copy's size into a VMAF target with its scoring model, and a frame
 * rate into the step between scored frames.
 */
#include "video/quality/QualityTarget.h"

#include <algorithm>
#include <cmath>

namespace shrinkwell {

QualityTarget QualityTarget::forLevel(QualityLevel level, int width, int height) {
    switch (level) {
    case QualityLevel::low: return {level, 88, Screen::hd};
    case QualityLevel::high: {
        // The longer and shorter sides are tested, so portrait 1080×1920 still counts as full HD
        // and gets 97 on hd, while 2560×1080 gets 95 on uhd.
        const bool aboveFullHD = std::max(width, height) > 1920 || std::min(width, height) > 1080;
        return aboveFullHD ? QualityTarget{level, 95, Screen::uhd} : QualityTarget{level, 97, Screen::hd};
    }
    case QualityLevel::automatic:
    case QualityLevel::standard: break;
    }
    return {level, 93, Screen::hd};
}

int QualityTarget::fullSubsample(double fps) const {
    const double rate = std::isfinite(fps) && fps > 0 ? fps : 30;
    if (screen == Screen::uhd) return std::max(2, static_cast<int>(std::round(rate / 7.5)));
    // 24 fps gives 1.6, so every second frame; 60 fps gives 4 here and 8 on uhd.
    return std::max(1, static_cast<int>(std::round(rate / 15)));
}

std::string QualityTarget::rawValue(Screen screen) { return screen == Screen::uhd ? "uhd" : "hd"; }

std::string QualityTarget::modelName(Screen screen) {
    return screen == Screen::uhd ? "vmaf_4k_v0.6.1" : "vmaf_v0.6.1";
}

std::string qualityLevelName(QualityLevel level) {
    switch (level) {
    case QualityLevel::low: return "Low";
    case QualityLevel::high: return "High";
    case QualityLevel::automatic:
    case QualityLevel::standard: break;
    }
    return "Medium";
}

} // namespace shrinkwell
