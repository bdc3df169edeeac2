/*
 * Catches key events for the whole application and hands those of the host's window to the
 * preview's router. Each event passes the checks in order: the right window, typing in a field,
 * the delete handler, then the router after translation into its own key type. Returning true
 * stops the event before its receiver sees it; false lets it go on as usual.
 */
#include "ui/preview/PreviewKeyFilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace shrinkwell {

PreviewKeyFilter::PreviewKeyFilter(QWidget* host, PreviewKeyRouter router) : QObject(host), host_(host) {
    router_.emplace(std::move(router));
    qApp->installEventFilter(this);
}

PreviewKeyFilter::~PreviewKeyFilter() { qApp->removeEventFilter(this); }

PreviewKeyRouter::Key PreviewKeyFilter::keyOf(const QKeyEvent& event) {
    using Code = PreviewKeyRouter::Key::Code;
    PreviewKeyRouter::Key key;
    key.type = event.type() == QEvent::KeyRelease ? PreviewKeyRouter::Key::Type::release : PreviewKeyRouter::Key::Type::press;
    switch (event.key()) {
    case Qt::Key_Space: key.code = Code::space; break;
    case Qt::Key_Escape: key.code = Code::escape; break;
    case Qt::Key_Left: key.code = Code::left; break;
    case Qt::Key_Up: key.code = Code::up; break;
    case Qt::Key_Right: key.code = Code::right; break;
    case Qt::Key_Down: key.code = Code::down; break;
    case Qt::Key_Return: key.code = Code::returnKey; break;
    case Qt::Key_Enter: key.code = Code::enter; break;
    default: break;
    }
    // Lower case makes Z and Shift+Z the same text; the shift flag below still tells them apart.
    key.text = event.text().toLower().toStdString();
    // With Ctrl held the text may be a control character: Ctrl+A gives code 1, which is replaced
    // by "a" here.
    if (key.text.empty() || static_cast<unsigned char>(key.text[0]) < 0x20) {
        // Releases and some platforms give no text: the key itself names the character.
        const int k = event.key();
        if (k >= Qt::Key_0 && k <= Qt::Key_9) key.text = std::string(1, char('0' + k - Qt::Key_0));
        else if (k >= Qt::Key_A && k <= Qt::Key_Z) key.text = std::string(1, char('a' + k - Qt::Key_A));
        else if (k == Qt::Key_Plus) key.text = "+";
        else if (k == Qt::Key_Equal) key.text = "=";
        else if (k == Qt::Key_Minus) key.text = "-";
        else key.text.clear();
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    key.ctrl = modifiers & Qt::ControlModifier;
    key.alt = modifiers & Qt::AltModifier;
    key.meta = modifiers & Qt::MetaModifier;
    key.shift = modifiers & Qt::ShiftModifier;
    key.isAutoRepeat = event.isAutoRepeat();
    return key;
}

bool PreviewKeyFilter::typesText(const QWidget* focus) {
    if (!focus) return false;
    // A read-only field can have the focus but takes no typing, so its keys stay with the preview.
    if (auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox*>(focus)) return true;
    if (auto* combo = qobject_cast<const QComboBox*>(focus)) return combo->isEditable();
    return false;
}

bool PreviewKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt also delivers keys to window objects that are not widgets; the failed cast drops those.
    // The host pointer clears itself when the host is destroyed.
    if (!host_ || !router_ || !widget || !host_->isVisible() || widget->window() != host_->window()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Shift is not counted, since Shift with a letter is still typing. Ctrl+C in a text field does
    // count as modified and goes on to the router.
    const bool modified = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Typing belongs to the field; Esc leaves the field to the preview only when the field has no use for it.
    if (!modified && typesText(QApplication::focusWidget()) && key->key() != Qt::Key_Escape) return false;
    // Stands after the typing check, so Backspace in a text field still edits the text.
    if (onDelete && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && !modified) {
        // The handler runs once for each press: repeats of a held key and the release are
        // swallowed without calling it.
        if (event->type() == QEvent::KeyRelease || key->isAutoRepeat()) return true;
        return onDelete(*key);
    }
    return router_->handle(keyOf(*key));
}

} // namespace shrinkwell
