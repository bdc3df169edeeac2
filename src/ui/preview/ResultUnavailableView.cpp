/*
 * Stacks a warning symbol, a title, an explanation and a button in the middle of the stage. set
 * supplies the explanation and decides whether the button shows; a click on it goes out through
 * the showOriginal callback. The explanation has a colour derived from the view's palette, which
 * is applied in set and again when that palette changes.
 */
#include "ui/preview/ResultUnavailableView.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

ResultUnavailableView::ResultUnavailableView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Symbols::icon(QStringLiteral("exclamationmark.triangle"), palette(), SystemColor::orange).pixmap(40, 40));
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* title = new QLabel(tr("Result Not Available"), this);
    title->setFont(Typography::font(TextStyle::title2, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    explanation_ = new QLabel(this);
    explanation_->setWordWrap(true);
    explanation_->setAlignment(Qt::AlignCenter);
    explanation_->setFixedWidth(440);
    explanation_->setTextFormat(Qt::PlainText);
    column->addWidget(explanation_, 0, Qt::AlignHCenter);
    button_ = new QPushButton(this);
    auto* label = new QHBoxLayout(button_);
    label->setContentsMargins(12, 2, 12, 2);
    label->setSpacing(6);
    auto* text = new QLabel(tr("Show Original"), button_);
    // The labels lie on top of the button, so they let mouse events through to it.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(text);
    auto* cap = new KeyCap(QStringLiteral("2"), button_);
    cap->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(cap);
    button_->setAccessibleName(tr("Show Original"));
    // A push button does not size itself from a layout placed inside it, so the minimum comes from
    // that layout, once both labels are in.
    button_->setMinimumSize(label->sizeHint() + QSize(0, 8));
    column->addSpacing(4);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(button_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a click without a callback does nothing.
        if (showOriginal) showOriginal();
    });
}

// The text must be set before the height is measured, and the measurement uses the width of 440
// fixed in the constructor.
void ResultUnavailableView::set(const ResultViewing& result, const JobResultCopy::Unavailable& reason) {
    explanation_->setText(qs(reason.explanation()));
    // A wrapped label in a centred column gets only one line's height unless told.
    explanation_->setMinimumHeight(explanation_->heightForWidth(explanation_->width()));
    tintExplanation();
    button_->setVisible(result.originalSource.has_value());
}

// Colours the label alone, so the view gets no PaletteChange of its own and changeEvent does not
// call itself again.
void ResultUnavailableView::tintExplanation() {
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    explanation_->setPalette(secondary);
}

void ResultUnavailableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) tintExplanation();
}

QString ResultUnavailableView::explanation() const { return explanation_->text(); }

} // namespace shrinkwell
