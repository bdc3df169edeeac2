/*
 * Runs a pop-up around one line edit: each keystroke that changes the text hands the whole text to
 * the callback, and hiding the pop-up by whatever route emits closed.
 */
#include "ui/originals/TextPartEditor.h"

#include <QHBoxLayout>
#include <QLineEdit>

namespace shrinkwell {

TextPartEditor::TextPartEditor(const QString& text, std::function<void(const QString&)> onChange, QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    field_ = new QLineEdit(text);
    field_->setPlaceholderText(tr("Text"));
    field_->setFixedWidth(180);
    field_->setAccessibleName(tr("Text"));
    layout->addWidget(field_);
    connect(field_, &QLineEdit::textEdited, this, [onChange = std::move(onChange)](const QString& t) { onChange(t); });
    connect(field_, &QLineEdit::returnPressed, this, [this] {
        // close() hides the pop-up, so closed goes out before submitted. Deletion on close is
        // deferred to the event loop, so the object still exists for the second signal.
        close();
        Q_EMIT submitted();
    });
}

void TextPartEditor::popUp(QWidget* anchor) {
    // The width must be settled before it is halved for centring.
    adjustSize();
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    move(below.x() - width() / 2, below.y() + 2);
    show();
    field_->setFocus(Qt::PopupFocusReason);
    field_->end(false);
}

void TextPartEditor::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

} // namespace shrinkwell
