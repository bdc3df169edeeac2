#pragma once
// Tiles or list: two buttons of which one is down.
#include "ui/collection/BrowserFlowLayout.h"

#include <QWidget>

class QToolButton;

namespace shrinkwell {

class BrowserLayoutPicker : public QWidget {
    Q_OBJECT
public:
    explicit BrowserLayoutPicker(QWidget* parent = nullptr);
    BrowserLayout layout() const { return layout_; }
    // From the owner: no `picked`.
    void setLayout(BrowserLayout layout);

Q_SIGNALS:
    void picked(shrinkwell::BrowserLayout layout);

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcons();

    BrowserLayout layout_ = BrowserLayout::grid;
    QToolButton* tiles_;
    QToolButton* list_;
};

} // namespace shrinkwell
