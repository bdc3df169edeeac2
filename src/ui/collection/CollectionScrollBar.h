#pragma once
// The collection's scroll bar. It keeps the style's geometry, so the mouse works on it as on any
// other, but it draws a plain track and a thumb copied from a picture made once per size: the style's
// own drawing, redone at every scroll step, costs the main thread more than the cells do.
#include <QImage>
#include <QScrollBar>

namespace shrinkwell {

class CollectionScrollBar final : public QScrollBar {
    Q_OBJECT
public:
    explicit CollectionScrollBar(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage thumb_;
};

} // namespace shrinkwell
