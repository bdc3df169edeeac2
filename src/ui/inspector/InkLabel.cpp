/*
 * Draws a label by writing its resolved ink into the widget's own palette, and optionally shortens
 * its text to the current width while keeping the whole.
 */
#include "ui/inspector/InkLabel.h"

#include "ui/kit/Figures.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>

namespace shrinkwell {

InkLabel::InkLabel(const QString& text, Ink ink, QFont font, QWidget* parent) : QLabel(text, parent), ink_(ink) {
    setFont(font);
    refresh();
}

void InkLabel::setInk(Ink ink) {
    ink_ = ink;
    refresh();
}

void InkLabel::useFigures() { setFont(Figures::font(font())); }

void InkLabel::elideMiddle() {
    elides_ = true;
    full_ = text();
    setToolTip(toolTip().isEmpty() ? full_ : toolTip());
    setWordWrap(false);
    applyElision();
}

QSize InkLabel::minimumSizeHint() const {
    if (!elides_) return QLabel::minimumSizeHint();
    // Room for four ellipses is enough as a minimum; QLabel's own hint would follow the text and
    // keep a layout from narrowing the label.
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4, QLabel::minimumSizeHint().height()};
}

void InkLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (elides_) applyElision();
}

void InkLabel::applyElision() {
    QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, qMax(width(), 1));
    // Skips the call when nothing changed, as setting text can trigger another layout pass.
    if (shown != text()) QLabel::setText(shown);
}

void InkLabel::refresh() {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, inkColor(ink_, QApplication::palette()));
    // setPalette sends a PaletteChange straight back to changeEvent, which would call refresh
    // again without end if this flag were not set.
    refreshing_ = true;
    setPalette(p);
    refreshing_ = false;
}

void InkLabel::changeEvent(QEvent* event) {
    if ((event->type() == QEvent::PaletteChange && !refreshing_) || event->type() == QEvent::ApplicationPaletteChange)
        refresh();
    QLabel::changeEvent(event);
}

} // namespace shrinkwell
