#include "ui/kit/Brand.h"

#include "ui/kit/Appearance.h"

#include <algorithm>

namespace shrinkwell {

QColor Brand::blue(const QPalette& palette) {
    return Appearance::isDark(palette) ? QColor::fromRgbF(0.29f, 0.55f, 1.0f)
                                       : QColor::fromRgbF(0.114f, 0.388f, 0.929f);
}

std::array<QColor, 3> Brand::gradientColors() {
    return {QColor::fromRgbF(0.21f, 0.79f, 0.96f), QColor::fromRgbF(0.18f, 0.48f, 1.0f),
            QColor::fromRgbF(0.42f, 0.30f, 1.0f)};
}

QLinearGradient Brand::gradient(const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.topRight());
    auto colors = gradientColors();
    for (size_t i = 0; i < colors.size(); ++i)
        gradient.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
    return gradient;
}

QColor Brand::accent(const QPalette& palette) {
    return palette.color(QPalette::Highlight);
}

QColor Brand::color(SystemColor name, const QPalette& palette) {
    // The desktop's standard palette: the darker shade on light windows, the lighter on dark ones.
    struct Pair {
        QRgb light, dark;
    };
    static constexpr Pair pairs[] = {
        {0x1c71d8, 0x62a0ea}, // blue
        {0x26a269, 0x57e389}, // green
        {0xe66100, 0xffa348}, // orange
        {0xc01c28, 0xf66151}, // red
        {0x813d9c, 0xc061cb}, // purple
    };
    const Pair& pair = pairs[int(name)];
    return QColor(Appearance::isDark(palette) ? pair.dark : pair.light);
}

QColor Brand::readableFill(QColor fill, const QColor& text, double wanted) {
    const bool lightText = text.lightnessF() >= 0.5;
    for (int step = 0; step < 60 && contrastRatio(fill, text) < wanted; ++step)
        fill = lightText ? fill.darker(104) : fill.lighter(104);
    return fill;
}

QColor Brand::accentFill(const QPalette& palette) {
    return readableFill(accent(palette), palette.color(QPalette::HighlightedText));
}

QColor Brand::prominentFill(const QPalette& palette) {
    // Fusion, the style the program sets, draws a push button lighter and paler than its button colour
    // (the darker the colour, the more) and starts its gradient lighter still: the title must read on
    // that lightest part.
    const auto drawn = [](QColor fill) {
        fill = fill.lighter(100 + std::max(1, (180 - qGray(fill.rgb())) / 6));
        fill.setHsv(fill.hue(), int(fill.saturation() * 0.75), fill.value());
        return fill.lighter(124);
    };
    const QColor text = palette.color(QPalette::HighlightedText);
    QColor fill = accent(palette);
    const bool lightText = text.lightnessF() >= 0.5;
    for (int step = 0; step < 60 && contrastRatio(drawn(fill), text) < 4.8; ++step)
        fill = lightText ? fill.darker(106) : fill.lighter(106);
    return fill;
}

QColor inkColor(const Ink& ink, const QPalette& palette) {
    if (const auto* tier = std::get_if<LabelTier>(&ink))
        return labelColor(palette, *tier);
    return Brand::color(std::get<SystemColor>(ink), palette);
}

} // namespace shrinkwell
