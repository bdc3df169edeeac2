/*
 * Centres a symbol, a heading and a description in the available space, with an optional button
 * below. The symbol's pixmap and the description's palette have colours fixed into them, so
 * restyle() sets both at construction and again after each palette change.
 */
#include "ui/jobs/EmptyState.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

EmptyState::EmptyState(const QString& title, const QString& symbol, const QString& description, QWidget* parent)
    : QWidget(parent), symbol_(symbol), icon_(new QLabel(this)), description_(new QLabel(description, this)),
      column_(new QVBoxLayout) {
    auto* outer = new QVBoxLayout(this);
    // Equal stretches above and below keep the column in the middle at any height.
    outer->addStretch();
    outer->addLayout(column_);
    outer->addStretch();
    column_->setSpacing(8);
    auto* heading = new QLabel(title, this);
    heading->setFont(Typography::font(TextStyle::title2, QFont::Bold));
    description_->setWordWrap(true);
    description_->setMaximumWidth(360);
    description_->setAlignment(Qt::AlignCenter);
    for (QLabel* label : {icon_, heading, description_}) column_->addWidget(label, 0, Qt::AlignHCenter);
    restyle();
}

// The action must not be empty, since it is called without a check. The button belongs to this
// widget, and the returned pointer is only for further setup.
QPushButton* EmptyState::addButton(const QString& title, std::function<void()> action) {
    auto* button = new QPushButton(title, this);
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    column_->addSpacing(6);
    column_->addWidget(button, 0, Qt::AlignHCenter);
    return button;
}

void EmptyState::restyle() {
    icon_->setPixmap(Symbols::icon(symbol_, palette(), LabelTier::tertiary).pixmap(44, 44));
    // Starts from the label's own palette, so that only the text colour is replaced.
    QPalette secondary = description_->palette();
    secondary.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    description_->setPalette(secondary);
}

void EmptyState::changeEvent(QEvent* event) {
    // A pixmap does not follow the palette by itself, so without this the symbol would keep the
    // old theme's colour after a switch between light and dark.
    if (event->type() == QEvent::PaletteChange) restyle();
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
