/*
 * Shows a status as a bar, a spinner or a symbol, each beside its text. The form table supplies
 * words, symbol and ink for a case; encoding is the exception, as its text is computed from the
 * fraction. setKind switches the child widgets to match, while the static functions give the same
 * answers to code that has no widget.
 */
#include "ui/kit/StatusLabel.h"

#include "runtime/Numbers.h"
#include "ui/kit/Figures.h"
#include "ui/kit/RowProgressBar.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolLabel.h"

#include <QHBoxLayout>

namespace shrinkwell {

namespace {

using Case = StatusLabelKind::Case;

// An empty symbol means the text stands alone.
struct Form {
    const char* text;
    const char* symbol;
    Ink symbolInk;
};

// The forms with a symbol; their text is secondary when the symbol is, else primary.
Form form(Case value) {
    switch (value) {
    case Case::queued: return {"Queued", "clock", LabelTier::secondary};
    case Case::done: return {"Done", "checkmark.circle.fill", SystemColor::green};
    case Case::failed: return {"Failed", "xmark.octagon.fill", SystemColor::red};
    case Case::cancelled: return {"Cancelled", "stop.circle", LabelTier::secondary};
    case Case::skipped: return {"Kept as Is", "minus.circle", LabelTier::secondary};
    case Case::processedEarlier: return {"Processed", "checkmark.circle", LabelTier::secondary};
    case Case::estimating: return {"Estimating", "", LabelTier::secondary};
    case Case::encoding:
    case Case::none: break;
    }
    // Encoding lands here as well; text and symbol answer for it before they consult the form, so
    // only the tertiary ink is used from this line.
    return {"—", "", LabelTier::tertiary};
}

} // namespace

StatusLabel::StatusLabel(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), bar_(new RowProgressBar), spinner_(new Spinner),
      label_(new SymbolLabel) {
    layout_->setContentsMargins(0, 0, 0, 0);
    bar_->setFixedWidth(44);
    layout_->addWidget(bar_, 0, Qt::AlignVCenter);
    layout_->addWidget(spinner_, 0, Qt::AlignVCenter);
    layout_->addWidget(label_, 0, Qt::AlignVCenter);
    layout_->addStretch();
    // Going through setKind hides the bar and spinner from the start.
    setKind(StatusLabelKind::none());
}

QString StatusLabel::text(const StatusLabelKind& kind) {
    if (kind.value == Case::encoding)
        return QString::fromStdString(percentText(std::max(0.0, kind.fraction)));
    return form(kind.value).text;
}

QString StatusLabel::symbol(const StatusLabelKind& kind) {
    return kind.value == Case::encoding ? QString() : QString(form(kind.value).symbol);
}

Ink StatusLabel::symbolInk(const StatusLabelKind& kind) { return form(kind.value).symbolInk; }

// All three children stay in the layout and only their visibility changes, so a row can move
// between states without rebuilding.
void StatusLabel::setKind(const StatusLabelKind& kind) {
    kind_ = kind;
    const bool encoding = kind.value == Case::encoding;
    const bool estimating = kind.value == Case::estimating;
    bar_->setVisible(encoding);
    spinner_->setVisible(estimating);
    layout_->setSpacing(encoding ? 6 : 4);
    if (encoding)
        bar_->setFraction(kind.fraction);
    // Derived from the widget's own font each time, so leaving the encoding state brings the
    // normal font back.
    label_->setFont(encoding ? Figures::font(font()) : font());

    Form shown = form(kind.value);
    // Done and failed end up primary because their symbols are coloured. Queued, cancelled and the
    // other secondary symbols keep secondary text, as do encoding and estimating, and none is
    // tertiary.
    Ink textInk = LabelTier::secondary;
    if (kind.value == Case::none)
        textInk = LabelTier::tertiary;
    else if (!encoding && !estimating && shown.symbolInk != Ink(LabelTier::secondary))
        textInk = LabelTier::primary;
    label_->set(symbol(kind), shown.symbolInk, text(kind), textInk);
    setAccessibleName(text(kind));
}

} // namespace shrinkwell
