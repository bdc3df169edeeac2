#pragma once
// A symbol and a text side by side, each in its own ink, resolved from the palette at paint time so
// a switch between light and dark needs no refresh. Optionally wraps its text over several lines.
#include "ui/kit/Brand.h"

#include <QString>
#include <QWidget>

namespace shrinkwell {

class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    explicit SymbolLabel(QWidget* parent = nullptr);

    // An empty symbol shows the text alone.
    void set(const QString& symbol, Ink symbolInk, const QString& text, Ink textInk);
    void setWordWrap(bool wrap);

    QString symbol() const { return symbol_; }
    QString text() const { return text_; }
    Ink symbolInk() const { return symbolInk_; }
    Ink textInk() const { return textInk_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int iconSide() const;
    int textLeft() const;
    QRect textRect(int width) const;

    QString symbol_;
    QString text_;
    Ink symbolInk_ = LabelTier::secondary;
    Ink textInk_ = LabelTier::primary;
    bool wrap_ = false;
};

} // namespace shrinkwell
