#include "ui/kit/Appearance.h"

#include <QApplication>
#include <QEvent>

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
    color.setAlphaF(float(labelTierAlpha(tier) * opacity));
    return color;
}

Appearance& Appearance::shared() {
    static Appearance* instance = new Appearance;
    return *instance;
}

Appearance::Appearance() : dark_(isDark(QApplication::palette())) {
    qApp->installEventFilter(this);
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
