/*
 * Lays out and paints an optional square icon with text to its right. iconSide and textLeft place
 * both parts, and the size functions and paintEvent share them, so measurement and drawing agree.
 * Changes to the content, the wrapping or the font must call updateGeometry, since each can alter
 * the size.
 */
#include "ui/kit/SymbolLabel.h"

#include "ui/kit/Symbols.h"

#include <QEvent>
#include <QPainter>

namespace shrinkwell {

namespace {
constexpr int spacing = 4;
}

SymbolLabel::SymbolLabel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SymbolLabel::set(const QString& symbol, Ink symbolInk, const QString& text, Ink textInk) {
    symbol_ = symbol;
    symbolInk_ = symbolInk;
    text_ = text;
    textInk_ = textInk;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SymbolLabel::setWordWrap(bool wrap) {
    wrap_ = wrap;
    // Wrapped text needs a height that depends on its width, so the policy turns on
    // height-for-width and lets the height vary; a single line keeps it fixed.
    QSizePolicy policy(QSizePolicy::Preferred, wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
}

int SymbolLabel::iconSide() const {
    return symbol_.isEmpty() ? 0 : fontMetrics().height();
}

int SymbolLabel::textLeft() const {
    // A font 16 pixels high gives a 16 pixel icon and text starting at 20; without a symbol the
    // text starts at 0.
    return symbol_.isEmpty() ? 0 : iconSide() + spacing;
}

QRect SymbolLabel::textRect(int width) const {
    int flags = Qt::AlignLeft | Qt::AlignTop | (wrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    // The width counts only when wrapping. It is held to at least 1 for labels narrower than the
    // icon and its gap.
    int available = wrap_ ? qMax(1, width - textLeft()) : QWIDGETSIZE_MAX;
    return fontMetrics().boundingRect(QRect(textLeft(), 0, available, QWIDGETSIZE_MAX), flags, text_);
}

QSize SymbolLabel::sizeHint() const {
    // When wrapping, 300 is the width the text is broken at for the hint; shorter text reports its
    // smaller real width.
    QRect text = textRect(wrap_ ? 300 : 0);
    return {textLeft() + text.width(), qMax(iconSide(), text.height())};
}

QSize SymbolLabel::minimumSizeHint() const {
    // A wrapping label may shrink to about ten characters, while a single line refuses to go below
    // its full size.
    return wrap_ ? QSize(textLeft() + fontMetrics().averageCharWidth() * 10, iconSide()) : sizeHint();
}

int SymbolLabel::heightForWidth(int width) const {
    return qMax(iconSide(), textRect(width).height());
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!symbol_.isEmpty()) {
        QIcon icon = Symbols::icon(symbol_, inkColor(symbolInk_, palette()));
        icon.paint(&painter, QRect(0, 0, iconSide(), iconSide()));
    }
    painter.setPen(inkColor(textInk_, palette()));
    // These flags must match those in textRect, or the text would break differently from what was
    // measured.
    int flags = Qt::AlignLeft | Qt::AlignTop | (wrap_ ? Qt::TextWordWrap : Qt::TextSingleLine);
    painter.drawText(QRect(textLeft(), 0, width() - textLeft(), height()), flags, text_);
}

void SymbolLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
