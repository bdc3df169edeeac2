#pragma once
// A label drawn in one ink of the design kit (a label tier or a system colour), resolved again when
// the application's palette changes, so light and dark need no rebuild.
#include "ui/kit/Brand.h"
#include "ui/kit/Typography.h"

#include <QLabel>

namespace shrinkwell {

class InkLabel : public QLabel {
    Q_OBJECT

public:
    InkLabel(const QString& text, Ink ink, QFont font, QWidget* parent = nullptr);
    void setInk(Ink ink);
    // Digits of equal width, for sizes and percentages that change in place.
    void useFigures();
    // One line, shortened in the middle when it does not fit; the tooltip keeps the whole text.
    void elideMiddle();
    // The whole text, also while it is shown shortened.
    QString fullText() const { return elides_ ? full_ : text(); }

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void applyElision();
    Ink ink_;
    bool refreshing_ = false;
    bool elides_ = false;
    QString full_;
};

} // namespace shrinkwell
