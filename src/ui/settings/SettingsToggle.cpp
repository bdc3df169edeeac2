/*
 * Pairs a check box with a detail label and, when the detail mentions settings tabs, a line of
 * buttons beneath it. A user's click travels from the box through the row's own toggled signal,
 * while setChecked() changes the box silently, so a page can show stored values without storing
 * them again.
 */
#include "ui/settings/SettingsToggle.h"

#include "ui/kit/SettingsTabButton.h"
#include "ui/kit/Typography.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace shrinkwell {

SettingsToggle::SettingsToggle(const QString& title, QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 2, 0, 2);
    column_->setSpacing(2);
    box_ = new QCheckBox(title, this);
    box_->setAccessibleName(title);
    detail_ = new QLabel(this);
    detail_->setWordWrap(true);
    detail_->setFont(Typography::font(TextStyle::footnote));
    // The detail sits under the title, past the switch's indicator.
    detail_->setContentsMargins(box_->iconSize().width() + 10, 0, 0, 0);
    detail_->hide();
    column_->addWidget(box_);
    column_->addWidget(detail_);
    connect(box_, &QCheckBox::toggled, this, &SettingsToggle::toggled);
}

void SettingsToggle::setChecked(bool on) {
    const QSignalBlocker quiet(box_);
    box_->setChecked(on);
}

bool SettingsToggle::isChecked() const { return box_->isChecked(); }

void SettingsToggle::setDetail(const QString& text, Ink ink) {
    ink_ = ink;
    // Pages set the detail on every refresh, so the buttons are rebuilt only when the text
    // differs. Deleting the old holder takes its buttons with it, and deleting null does nothing.
    if (text != detail_->text()) {
        detail_->setText(text);
        delete buttons_;
        buttons_ = nullptr;
        const auto found = settingsButtonsFor(text);
        if (!found.isEmpty()) {
            buttons_ = new QWidget(this);
            auto* row = new QHBoxLayout(buttons_);
            row->setContentsMargins(detail_->contentsMargins().left(), 0, 0, 0);
            for (SettingsTabButton* button : found) row->addWidget(button);
            row->addStretch();
            column_->addWidget(buttons_);
        }
    }
    detail_->setVisible(!text.isEmpty());
    // Stands outside the comparison because the ink can change while the text stays the same.
    paintDetail();
}

QString SettingsToggle::detail() const { return detail_->text(); }

void SettingsToggle::paintDetail() {
    QPalette palette = detail_->palette();
    palette.setColor(QPalette::WindowText, inkColor(ink_, this->palette()));
    detail_->setPalette(palette);
}

void SettingsToggle::changeEvent(QEvent* event) {
    // Only the detail label's palette is set in answer, not this row's, so the event does not
    // raise itself again.
    if (event->type() == QEvent::PaletteChange) paintDetail();
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
