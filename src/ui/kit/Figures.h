#pragma once
// Figures that change in place (sizes, percentages, times) must keep their width, or the text beside
// them jiggles. Qt 6.4 cannot ask a font for tabular digits, so the kit picks a font whose default
// digits already share one advance.
#include <QFont>

namespace shrinkwell {

namespace Figures {

// Whether the digits 0 to 9 of `font` all have the same advance.
bool hasEqualDigits(const QFont& font);
// `base` when its digits share one advance, else DejaVu Sans (whose digits do) at base's size, weight
// and style.
QFont font(const QFont& base);

} // namespace Figures

} // namespace shrinkwell
