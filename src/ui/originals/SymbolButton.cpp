/*
 * Keeps a tool button's icon in step with the palette: tint() renders it from the stored symbol
 * and tier, once at construction and again on each palette change.
 */
#include "ui/originals/SymbolButton.h"

#include "ui/kit/Symbols.h"

#include <QEvent>

namespace shrinkwell {

SymbolButton::SymbolButton(QString symbol, LabelTier tier, const QString& text, QWidget* parent)
    : QToolButton(parent), symbol_(std::move(symbol)), tier_(tier) {
    setAutoRaise(true);
    if (!text.isEmpty()) setText(text);
    // The style is chosen once from the constructor's text, so text set later on an icon-only
    // button would not show.
    setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    tint();
}

void SymbolButton::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) tint();
}

void SymbolButton::tint() { setIcon(Symbols::icon(symbol_, palette(), tier_)); }

} // namespace shrinkwell
