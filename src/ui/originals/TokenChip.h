#pragma once
// A name token as an accent-tinted capsule with its symbol and title; tinted more strongly inside a
// row than on the palette. It only paints: callers add clicks and drags.
#include "model/settings/OriginalsLayout.h"

#include <QWidget>

namespace shrinkwell {

class TokenChip : public QWidget {
    Q_OBJECT

public:
    // Where the chip sits: in the palette to drag from, or in the template field.
    enum class Place : bool { palette, field };
    TokenChip(NameToken token, Place place, QWidget* parent = nullptr);
    NameToken token() const { return token_; }
    // The capsule's fill opacity of the accent.
    double fillOpacity() const { return isInField_ ? 0.18 : 0.12; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NameToken token_;
    bool isInField_;
};

} // namespace shrinkwell
