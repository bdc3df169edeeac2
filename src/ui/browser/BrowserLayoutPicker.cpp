/*
 * Two checkable tool buttons in an exclusive group act as one switch between tiles and list. A
 * click updates the stored layout and then emits `picked`, while a layout set from outside moves
 * the buttons silently. The icons are coloured from the palette, so a palette change draws them
 * anew.
 */
#include "ui/browser/BrowserLayoutPicker.h"

#include "ui/kit/Symbols.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace shrinkwell {

namespace {

QToolButton* segment(const QString& title, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setToolTip(help);
    button->setAccessibleName(title);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

BrowserLayoutPicker::BrowserLayoutPicker(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    tiles_ = segment(tr("Tiles"), tr("Show as tiles"), this);
    list_ = segment(tr("List"), tr("Show as a list"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(tiles_);
    group->addButton(list_);
    row->addWidget(tiles_);
    row->addWidget(list_);
    // `clicked` comes from the user and not from setChecked, which is why setLayout stays silent.
    // The layout is stored before the signal, so a receiver that asks layout() already gets the
    // new value.
    connect(tiles_, &QToolButton::clicked, this, [this] {
        setLayout(BrowserLayout::grid);
        Q_EMIT picked(BrowserLayout::grid);
    });
    connect(list_, &QToolButton::clicked, this, [this] {
        setLayout(BrowserLayout::list);
        Q_EMIT picked(BrowserLayout::list);
    });
    paintIcons();
    setLayout(BrowserLayout::grid);
}

// The exclusive group refuses to uncheck its checked button. Going from grid to list, the first
// call therefore does nothing, and checking list_ is what releases tiles_.
void BrowserLayoutPicker::setLayout(BrowserLayout layout) {
    layout_ = layout;
    tiles_->setChecked(layout == BrowserLayout::grid);
    list_->setChecked(layout == BrowserLayout::list);
}

void BrowserLayoutPicker::paintIcons() {
    tiles_->setIcon(Symbols::icon("square.grid.2x2", palette(), LabelTier::primary));
    list_->setIcon(Symbols::icon("list.bullet", palette(), LabelTier::primary));
}

void BrowserLayoutPicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) paintIcons();
}

} // namespace shrinkwell
