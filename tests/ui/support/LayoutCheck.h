#pragma once
// Layouts that must hold at any font: renders a screen built at a larger application font (1.25×,
// qt6ct's default and what large-text settings give, or more) in a 1280×800 window, light and dark,
// and names what does not fit: a label or button whose text is cut without a tooltip, two widgets of
// one layout that overlap, a widget laid out past its parent's edge, a page of widgets wider than its
// scroll area, a table column hidden or narrower than its title, a window that will not
// shrink into the height given, and a button's title or a chip's text that reads below 4.5:1 on its
// coloured fill.
#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QImage;
class QWidget;

namespace shrinkwell::test {

// The most frequent colour of the pixels at least half opaque (alpha ignored): a widget's background,
// or the tint of an icon.
QColor dominantColor(const QImage& picture);
// What is drawn on the dominant colour: the pixel farthest from it in lightness.
QColor inkOf(const QImage& picture);

// The faults of the visible widgets under `root`, one sentence each.
QStringList layoutFaults(QWidget& root);
// Of those, only text on a coloured fill (a button's title, a chip's or a badge's text) that reads
// below 4.5:1: for screens that hold more than the layout rules look at, such as a picture stage.
QStringList contrastFaults(QWidget& root);

// Builds the screen with `make` while the application font is `scale` times larger, shows it at
// `size` (a window's stand-in for the screen's free area), writes "<name>-large-light.png" and
// "<name>-large-dark.png" ("<name>-x1.5-light.png" at another scale) and returns the faults seen in
// either palette. The font and the light palette are back when it returns.
QStringList checkAtLargeFont(const std::function<QWidget*()>& make, const QString& name, QSize size = {1280, 800},
                             double scale = 1.25);

} // namespace shrinkwell::test
