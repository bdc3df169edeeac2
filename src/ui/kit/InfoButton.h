#pragma once
// The small "i" button beside a figure or a setting: it opens a popover with the explanation, a button
// for each settings tab the explanation mentions and an optional action.
#include <QFrame>
#include <QPointer>
#include <QToolButton>

#include <functional>

namespace shrinkwell {

class InfoButton : public QToolButton {
    Q_OBJECT

public:
    // The action button shows only when both `actionTitle` and `action` are given.
    InfoButton(QString text, QString actionTitle = {}, std::function<void()> action = {}, QWidget* parent = nullptr);

    bool isShown() const;
    // Takes effect the next time the popover opens.
    void setText(QString text) { text_ = std::move(text); }
    const QString& text() const { return text_; }
    // The open popover, or null.
    QFrame* popover() const { return popover_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void toggle();
    void open();
    void close();

    QString text_;
    QString actionTitle_;
    std::function<void()> action_;
    QPointer<QFrame> popover_;
};

} // namespace shrinkwell
