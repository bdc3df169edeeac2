#pragma once
// The text styles the designs name (caption, callout, title 2, ...), as fonts derived from the
// application font, so a user's font size scales them all.
#include <QFont>

namespace shrinkwell {

enum class TextStyle { caption2, caption, footnote, subheadline, callout, body, headline, title3, title2, title };

namespace Typography {

// The style's font: the application font scaled from a 13-unit body, with `weight`.
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);

} // namespace Typography

} // namespace shrinkwell
