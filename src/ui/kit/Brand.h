#pragma once
// The application's colours: the brand blue and gradient, the accent, and the named colours that
// statuses and risks use (green for done, orange for a loss, ...), each readable on light and dark.
#include "ui/kit/Appearance.h"

#include <QColor>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>

#include <array>
#include <variant>

namespace shrinkwell {

enum class SystemColor { blue, green, orange, red, purple };

namespace Brand {

// The brand blue, lighter on a dark palette.
QColor blue(const QPalette& palette);
// The three colours of the savings gradient, leading to trailing.
std::array<QColor, 3> gradientColors();
// The gradient over `rect`, from its left edge to its right edge.
QLinearGradient gradient(const QRectF& rect);
// The user's accent: the palette's highlight, read anew on every call so a theme change shows at once.
QColor accent(const QPalette& palette);
// A named colour in the variant that reads on this palette.
QColor color(SystemColor name, const QPalette& palette);
// `fill` made darker (under light text) or lighter (under dark text) until `text` reads on it at
// `wanted`:1 at least (4.5 and a little room for antialiasing by default): the fill of a badge or a
// button whose title is drawn in a fixed colour.
QColor readableFill(QColor fill, const QColor& text, double wanted = 4.8);
// The accent behind highlighted text (a chosen segment, a chip, a badge), shaded until that text
// reads on it.
QColor accentFill(const QPalette& palette);
// The fill of a prominent button: the accent, readable under the highlighted-text colour.
QColor prominentFill(const QPalette& palette);

} // namespace Brand

// What a piece paints text or a symbol with: a label tier of the text colour, or a named colour.
using Ink = std::variant<LabelTier, SystemColor>;
QColor inkColor(const Ink& ink, const QPalette& palette);

} // namespace shrinkwell
