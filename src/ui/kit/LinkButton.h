#pragma once
// A button that reads as a link: its title in the palette's link colour (taken when painting, so it
// follows light and dark), no frame until hovered, a pointing hand.
#include <QToolButton>

namespace shrinkwell {

class LinkButton : public QToolButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& title = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace shrinkwell
