#pragma once
// The VMAF score a copy must reach at a quality level.
#include "model/settings/EncodingOptions.h"

#include <string>

namespace shrinkwell {

// The VMAF a copy must reach and the screen class whose model measures it.
struct QualityTarget {
    enum class Screen { hd, uhd };

    QualityLevel level = QualityLevel::standard;
    double vmaf = 93;
    Screen screen = Screen::hd;

    // The target for a quality level and the size the copy will have.
    static QualityTarget forLevel(QualityLevel level, int width, int height);
    // The frame step at which a whole copy is scored: about 15 scored frames a second on hd,
    // 7.5 on uhd; an unknown rate counts as 30 fps.
    int fullSubsample(double fps) const;
    // "hd" or "uhd".
    static std::string rawValue(Screen screen);
    // The VMAF model that scores on this screen class.
    static std::string modelName(Screen screen);

    bool operator==(const QualityTarget&) const = default;
};

// "Low", "Medium" or "High", as progress texts and notes name the levels.
std::string qualityLevelName(QualityLevel level);

} // namespace shrinkwell
