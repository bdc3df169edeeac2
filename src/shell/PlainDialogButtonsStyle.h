#pragma once
// The Fusion style (or another base) without icons on dialog buttons: some platform themes put stray
// coloured icons on "Done" and "Cancel", which say nothing the button's text does not. On a dark
// palette check boxes and radio buttons get an edge of their own, since Fusion's, a shade darker
// than the window, leaves an unticked box a dark square on a dark panel.
#include <QProxyStyle>

namespace shrinkwell {

class PlainDialogButtonsStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes ownership of `base`; none: Fusion.
    explicit PlainDialogButtonsStyle(QStyle* base = nullptr);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace shrinkwell
