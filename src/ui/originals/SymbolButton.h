#pragma once
// A borderless button with a symbol tinted at a label tier, re-tinted when the palette changes
// between light and dark.
#include "ui/kit/Appearance.h"

#include <QToolButton>

namespace shrinkwell {

class SymbolButton : public QToolButton {
    Q_OBJECT

public:
    SymbolButton(QString symbol, LabelTier tier, const QString& text = {}, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void tint();

    QString symbol_;
    LabelTier tier_;
};

} // namespace shrinkwell
