#pragma once
// The centred "nothing to show yet" panel of the state screens: a large symbol, a title, a
// description under it and the actions under that. Also the accent-filled button they lead with.
#include <QLabel>
#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace shrinkwell {

// A large button filled with the accent colour; `isDefault` makes it the one Return presses.
QPushButton* makeProminentButton(const QString& text, QWidget* parent = nullptr);
// A flat button that reads as a link.
QPushButton* makeLinkButton(const QString& text, QWidget* parent = nullptr);
// A small spinning indicator and a line of text, centred: something is on its way.
QWidget* makeWaitingPanel(const QString& text, QWidget* parent = nullptr);

// Centred text that wraps at `preferredWidth` and narrows only when the room is smaller.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    WrappingLabel(const QString& text, int preferredWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int preferredWidth_;
};

class ContentUnavailableView : public QWidget {
    Q_OBJECT
public:
    ContentUnavailableView(QString symbol, const QString& title, const QString& description,
                           QWidget* parent = nullptr);

    void setDescription(const QString& description);
    QString title() const;
    QString description() const;
    // Adds an action under the description, in order.
    void addAction(QWidget* button);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshSymbol();

    QString symbol_;
    QLabel* symbolLabel_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QVBoxLayout* actions_ = nullptr;
};

} // namespace shrinkwell
