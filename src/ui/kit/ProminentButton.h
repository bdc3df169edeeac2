#pragma once
// The prominent push button of a screen: filled with the accent (made readable) while it is enabled,
// its title in the highlighted-text colour; colours are taken when painting, so it follows light and dark.
#include <QPushButton>

namespace shrinkwell {

class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& title = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace shrinkwell
