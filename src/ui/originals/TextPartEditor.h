#pragma once
// The pop-up in which a text part of a row is typed: one field that takes the keyboard at once and
// reports every change. Closing it (a click elsewhere, Escape, Return) ends the edit.
#include <QFrame>

#include <functional>

class QLineEdit;

namespace shrinkwell {

class TextPartEditor : public QFrame {
    Q_OBJECT

public:
    TextPartEditor(const QString& text, std::function<void(const QString&)> onChange, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    // Shows it under `anchor`, its top edge at the anchor's bottom edge, centred.
    void popUp(QWidget* anchor);

Q_SIGNALS:
    // Return was pressed: the caller goes on to the window's default action.
    void submitted();
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QLineEdit* field_;
};

} // namespace shrinkwell
