#pragma once
// Light or dark, and the label tiers: what every kit piece reads from the palette when it paints.
#include <QColor>
#include <QObject>
#include <QPalette>

namespace shrinkwell {

// The hierarchical text colours: the palette's text colour at falling opacity.
enum class LabelTier { primary, secondary, tertiary, quaternary };

// The opacity of a tier: 0.85, 0.5, 0.25, 0.1.
double labelTierAlpha(LabelTier tier);
// The palette's window text colour at the tier's opacity, times `opacity` (a fill "at opacity 0.6").
QColor labelColor(const QPalette& palette, LabelTier tier, double opacity = 1.0);
// How far apart two opaque colours read: the ratio of their relative luminances (WCAG 2), 1 to 21.
// Text needs 4.5 on what it is drawn on.
double contrastRatio(const QColor& a, const QColor& b);

// Follows the application palette. Qt 6.4 has no colour-scheme API, so dark means a window colour
// darker than mid grey; `changed` fires when an application palette change flips it.
class Appearance : public QObject {
    Q_OBJECT

public:
    // The one instance, made on first use on the main thread (needs the QApplication).
    static Appearance& shared();

    static bool isDark(const QPalette& palette);
    // The dark palette the program sets on the Fusion style when the desktop asks for dark.
    static QPalette darkPalette();
    bool isDark() const { return dark_; }

signals:
    void changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Appearance();
    bool dark_ = false;
};

} // namespace shrinkwell
