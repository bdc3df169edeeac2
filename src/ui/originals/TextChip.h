#pragma once
// A piece of literal text as a small framed box. Inside a row, text made of spaces only shows one
// open box per space so that it can be seen at all. It only paints: callers add clicks and drags.
#include <QWidget>

namespace shrinkwell {

class TextChip : public QWidget {
    Q_OBJECT

public:
    // Where the chip sits: in the palette to drag from, or in the template field.
    enum class Place : bool { palette, field };
    TextChip(QString text, Place place, QWidget* parent = nullptr);

    static QString display(const QString& text, Place place);
    // "Space" for one space, else "Text " and the text.
    static QString accessibleLabel(const QString& text);
    static constexpr int minimumWidth = 22;

    const QString& text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    Place place_;
};

} // namespace shrinkwell
