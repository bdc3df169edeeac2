/*
 * Derives text colours and contrast from a palette, and tracks whether the application's palette
 * is dark. The single Appearance object takes its first reading when it is built, then watches the
 * application's events and emits `changed` only when a palette change crosses the light/dark line.
 * The colour functions keep no state and work on the palette or colours they are given.
 */
#include "ui/kit/Appearance.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace shrinkwell {

double labelTierAlpha(LabelTier tier) {
    switch (tier) {
    case LabelTier::primary: return 0.85;
    case LabelTier::secondary: return 0.5;
    case LabelTier::tertiary: return 0.25;
    case LabelTier::quaternary: return 0.1;
    }
    return 1.0;
}

QColor labelColor(const QPalette& palette, LabelTier tier, double opacity) {
    QColor color = palette.color(QPalette::WindowText);
    // Replaces the palette colour's own alpha: tertiary at opacity 0.6 gives 0.25 * 0.6 = 0.15.
    color.setAlphaF(float(labelTierAlpha(tier) * opacity));
    return color;
}

namespace {

// Undoes the sRGB curve per channel first, as the weights apply to linear light. They sum to 1, so
// white gives 1 and black 0; alpha is ignored.
double relativeLuminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double one = relativeLuminance(a), two = relativeLuminance(b);
    // Lighter over darker, so the order of the arguments does not matter; white and black give
    // 1.05 / 0.05 = 21.
    return (std::max(one, two) + 0.05) / (std::min(one, two) + 0.05);
}

Appearance& Appearance::shared() {
    // Never deleted, so no static destructor runs for it after the QApplication is gone.
    static Appearance* instance = new Appearance;
    return *instance;
}

Appearance::Appearance() : dark_(isDark(QApplication::palette())) {
    qApp->installEventFilter(this);
}

QPalette Appearance::darkPalette() {
    const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xee, 0xee, 0xee);
    const QColor button(0x40, 0x40, 0x40), highlight(0x35, 0x84, 0xe4), disabled(0x80, 0x80, 0x80);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, button.lighter(150));
    p.setColor(QPalette::Midlight, button.lighter(125));
    p.setColor(QPalette::Mid, button.darker(125));
    p.setColor(QPalette::Dark, button.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight.lighter(130));
    p.setColor(QPalette::LinkVisited, highlight.lighter(110));
    // Setting a role without a group writes all groups, so the disabled shade must come after the
    // lines above.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

bool Appearance::isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

bool Appearance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        bool dark = isDark(QApplication::palette());
        if (dark != dark_) {
            dark_ = dark;
            Q_EMIT changed(dark_);
        }
    }
    return false;
}

} // namespace shrinkwell
