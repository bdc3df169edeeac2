/*
 * Supplies the building blocks the settings tabs are laid out from: a titled box that stacks rows,
 * a row with a title and a second line, and a scrolling page. The second line is a label that
 * takes its colour from its parent's palette, and takes it anew when shown or when the palette
 * changes.
 */
#include "ui/settings/SettingsForm.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Typography.h"
#include "ui/kit/ColumnScrollArea.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// Paints its text in the secondary label colour of the current palette.
class SecondaryLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void changeEvent(QEvent* event) override {
        // setPalette() in repaintInk() raises another PaletteChange on this label; without the
        // flag the two would call each other without end.
        if (event->type() == QEvent::PaletteChange && !painting_) repaintInk();
        QLabel::changeEvent(event);
    }
    void showEvent(QShowEvent* event) override {
        // The label may have been made before it had a parent, so the colour is taken again once
        // it is shown.
        repaintInk();
        QLabel::showEvent(event);
    }

private:
    void repaintInk() {
        painting_ = true;
        QPalette own = palette();
        // The parent's palette is the source because this label's own WindowText already holds the
        // tint from the last call.
        own.setColor(QPalette::WindowText, labelColor(parentWidget() ? parentWidget()->palette() : palette(),
                                                      LabelTier::secondary));
        setPalette(own);
        painting_ = false;
    }
    bool painting_ = false;
};

} // namespace

SettingsSection::SettingsSection(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    rows_ = new QVBoxLayout(this);
    rows_->setSpacing(8);
}

QWidget* SettingsSection::add(QWidget* row) {
    rows_->addWidget(row);
    return row;
}

LabelledRow::LabelledRow(const QString& title, const QString& secondLine, QWidget* content, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    title_ = new QLabel(title, this);
    second_ = secondaryLabel(secondLine, this);
    second_->setFont(Typography::font(TextStyle::footnote));
    second_->setVisible(!secondLine.isEmpty());
    labels->addWidget(title_);
    labels->addWidget(second_);
    row->addLayout(labels, 1);
    // The content may be null: the labels then have the row to themselves.
    if (content) row->addWidget(content, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void LabelledRow::setSecondLine(const QString& text) {
    second_->setText(text);
    second_->setVisible(!text.isEmpty());
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new SecondaryLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QWidget* settingsPage(QWidget* content) {
    // Scrolls up and down only; the window widens to the page instead of cutting it at the right.
    auto* scroll = new ColumnScrollArea;
    scroll->setWidget(content);
    return scroll;
}

} // namespace shrinkwell
