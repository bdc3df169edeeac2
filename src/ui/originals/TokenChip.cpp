/*
 * Paints a name token as a capsule by handing its symbol, title and colours to SymbolCapsule.
 * Measuring and painting share the font, the title and one set of metrics, so a change to the
 * metrics reaches both.
 */
#include "ui/originals/TokenChip.h"

#include "ui/kit/Brand.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Typography.h"
#include "ui/originals/SymbolCapsule.h"

#include <QPainter>

namespace shrinkwell {

namespace {
constexpr SymbolCapsule::Metrics tokenMetrics{.paddingX = 8, .paddingY = 4, .gap = 4};
} // namespace

TokenChip::TokenChip(NameToken token, Place place, QWidget* parent)
    : QWidget(parent), token_(token), isInField_(place == Place::field) {
    setFont(Typography::font(TextStyle::callout, QFont::Medium));
    setAccessibleName(qs(title(token)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TokenChip::sizeHint() const { return SymbolCapsule::size(font(), qs(title(token_)), tokenMetrics); }

void TokenChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor accent = Brand::accent(palette());
    QColor fill = accent;
    // Fill and stroke are copies of the accent, so their alpha leaves the accent itself, passed on
    // separately, at its own opacity.
    fill.setAlphaF(fillOpacity());
    QColor stroke = accent;
    stroke.setAlphaF(0.35);
    SymbolCapsule::paint(p, rect(), qs(symbol(token_)), qs(title(token_)), tokenMetrics, accent, fill, stroke, 0.5);
}

} // namespace shrinkwell
