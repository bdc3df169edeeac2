#pragma once
// The designs name their pictures by symbol ("info.circle"); this maps each to a freedesktop theme
// icon and tints the monochrome (-symbolic) ones, which the theme draws in a fixed dark grey that
// vanishes on a dark palette.
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace shrinkwell {

namespace Symbols {

// The theme icon name for a symbol, or empty when the table has none.
QString themeName(const QString& symbol);
// Every symbol the table knows, for tests and galleries.
QStringList all();

// The symbol's icon; a -symbolic icon is drawn in `tint` at every size and mode. Null for an
// unknown symbol or a theme without the icon.
QIcon icon(const QString& symbol, const QColor& tint);
// Tinted with the palette's text colour at a label tier.
QIcon icon(const QString& symbol, const QPalette& palette, LabelTier tier);
// Tinted with a named colour.
QIcon icon(const QString& symbol, const QPalette& palette, SystemColor color);

} // namespace Symbols

} // namespace shrinkwell
