#pragma once
// What makes a chip a tile: a click runs its action, a drag carries its payload as plain text, it
// shows its help as a tooltip, and it says when the pointer enters or leaves it. The label (a
// token or text chip) can be swapped, so a row reuses its tiles while a drag from one of them runs.
#include <QWidget>

#include <functional>

namespace shrinkwell {

class PaletteTile : public QWidget {
    Q_OBJECT

public:
    PaletteTile(QString payload, QString help, std::function<void()> action, QWidget* label, QWidget* parent = nullptr);

    void setPayload(QString payload) { payload_ = std::move(payload); }
    const QString& payload() const { return payload_; }
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // The old label goes once the event loop is free.
    void setLabel(QWidget* label);
    QWidget* label() const { return label_; }
    // What a click does, as a test or an accessibility tool would press it.
    void trigger();

Q_SIGNALS:
    void entered();
    void left();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void startDrag();

    QString payload_;
    std::function<void()> action_;
    QWidget* label_ = nullptr;
    QPoint pressedAt_;
    bool pressed_ = false;
};

} // namespace shrinkwell
