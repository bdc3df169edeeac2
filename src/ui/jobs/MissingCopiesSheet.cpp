/*
 * Lays out a fixed-width dialog from texts the caller has already worded, and reduces the button
 * pressed to an optional bool. Each move button stores its answer in choice_ and then accepts;
 * Cancel and Escape go through reject, which leaves choice_ empty. ask returns choice_ and ignores
 * the result of exec, which could not tell the two accepting buttons apart.
 */
#include "ui/jobs/MissingCopiesSheet.h"

#include "ui/jobs/TintedBox.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

MissingCopiesSheet::MissingCopiesSheet(const CompletedTexts::MissingCopies& texts, QWidget* parent)
    : QDialog(parent), cancel_(new QPushButton(tr("Cancel"), this)), anyway_(new QPushButton(qs(texts.moveAnyway), this)) {
    // Set before exec, which would otherwise make the sheet application-modal; this way it blocks
    // only its parent window and that window's ancestors.
    setWindowTitle(qs(texts.headline));
    setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    auto* headline = new QLabel(qs(texts.headline));
    headline->setFont(Typography::font(TextStyle::headline, QFont::DemiBold));
    column->addWidget(headline);

    auto* block = new TintedBox(
        TintedBox::tint([](const QPalette& palette) { return Brand::color(SystemColor::orange, palette); }, 0.1), 8);
    auto* warning = new QVBoxLayout(block);
    warning->setContentsMargins(10, 10, 10, 10);
    warning->setSpacing(4);
    auto* title = new SymbolLabel;
    title->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    title->set("exclamationmark.triangle.fill", SystemColor::orange, qs(texts.warning), SystemColor::orange);
    title->setWordWrap(true);
    auto* names = new QLabel(qs(texts.names));
    names->setFont(Typography::font(TextStyle::callout));
    names->setWordWrap(true);
    // Two lines of the label's own font plus 2 pixels, so a line spacing of 16 caps it at 34 and a
    // long list cannot stretch the sheet. The font has to be set first, as it is measured here.
    names->setMaximumHeight(QFontMetrics(names->font()).lineSpacing() * 2 + 2);
    auto* consequence = new QLabel(qs(texts.consequence));
    consequence->setFont(Typography::font(TextStyle::caption));
    consequence->setWordWrap(true);
    QPalette secondary = consequence->palette();
    secondary.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    consequence->setPalette(secondary);
    warning->addWidget(title);
    warning->addWidget(names);
    warning->addWidget(consequence);
    column->addWidget(block);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    // With no text for this choice withCopy_ stays null, so later uses must check it.
    if (!texts.moveWithCopy.empty()) {
        withCopy_ = new QPushButton(qs(texts.moveWithCopy), this);
        buttons->addWidget(withCopy_);
        connect(withCopy_, &QPushButton::clicked, this, [this] {
            choice_ = false;
            accept();
        });
    }
    buttons->addWidget(anyway_);
    column->addLayout(buttons);
    setFixedWidth(420);

    // Cancel is the default and the Escape button: Return never moves originals.
    for (QPushButton* button : {cancel_, withCopy_, anyway_})
        if (button) button->setAutoDefault(false);
    // With auto-default off, moving the focus to another button does not make that one the
    // default.
    cancel_->setDefault(true);
    cancel_->setFocus();
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(anyway_, &QPushButton::clicked, this, [this] {
        choice_ = true;
        accept();
    });
    QPalette destructive = anyway_->palette();
    destructive.setColor(QPalette::ButtonText, Brand::color(SystemColor::red, palette()));
    anyway_->setPalette(destructive);
}

std::optional<bool> MissingCopiesSheet::ask(const CompletedTexts::MissingCopies& texts, QWidget* parent) {
    MissingCopiesSheet sheet(texts, parent);
    // Runs a nested event loop: other events are handled before ask returns.
    sheet.exec();
    return sheet.choice();
}

} // namespace shrinkwell
