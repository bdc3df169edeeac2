/*
 * Shows a tinted warning strip whose text follows the model's toolchain error. The constructor
 * builds the labels and the button, subscribes to toolchainChanged and then reads the error once
 * itself, so one that was set before the banner existed appears too. A click only asks the model
 * to check again; the strip changes when the model signals back and refresh() runs.
 */
#include "ui/main/ToolchainBanner.h"

#include "appmodel/AppModel.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {
constexpr int bannerSymbolSide = 16;
}

ToolchainBanner::ToolchainBanner(const UiContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    setFont(Typography::font(TextStyle::callout));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    symbol_ = new QLabel(this);
    layout->addWidget(symbol_);
    // The error and the advice share one column, so a narrow list wraps them instead of clipping.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(message_);
    // The command is meant to be copied into a terminal.
    advice_ = new QLabel(tr(installAdvice), this);
    advice_->setWordWrap(true);
    advice_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    advice_->setCursor(Qt::IBeamCursor);
    texts->addWidget(advice_);
    layout->addLayout(texts, 1);
    checkAgain_ = new QPushButton(tr("Check Again"), this);
    // In a dialog a push button is auto-default, so Return could press it; this switches that off.
    checkAgain_->setAutoDefault(false);
    layout->addWidget(checkAgain_);

    connect(checkAgain_, &QPushButton::clicked, this, [this] {
        if (context_.model) context_.model->checkToolchain();
    });
    if (context_.model) connections_.push_back(context_.model->toolchainChanged.connect([this] { refresh(); }));
    refreshSymbol();
    refresh();
}

QString ToolchainBanner::message() const { return message_->text(); }

void ToolchainBanner::refresh() {
    // The pointer refers to the string inside the model, so it is used within this call and not
    // stored.
    const auto* error = context_.model && context_.model->toolchainError() ? &*context_.model->toolchainError() : nullptr;
    message_->setText(error ? QString::fromStdString(*error) : QString());
    // A banner without a parent is a test's top-level widget: showing it would open a window.
    if (!error) hide();
    else if (parentWidget()) show();
}

// The pixmap is drawn with the palette of the moment and does not follow later changes, so
// changeEvent() calls this again. The tint needs no such call: paintEvent() looks it up at each
// paint.
void ToolchainBanner::refreshSymbol() {
    symbol_->setPixmap(Symbols::icon(QStringLiteral("exclamationmark.triangle.fill"), palette(), SystemColor::orange)
                           .pixmap(bannerSymbolSide, bannerSymbolSide));
}

void ToolchainBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor tint = Brand::color(SystemColor::orange, palette());
    // One tenth opaque, so the background below stays visible and the text readable in a light or
    // dark palette.
    tint.setAlphaF(0.1);
    painter.fillRect(rect(), tint);
}

void ToolchainBanner::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) refreshSymbol();
}

} // namespace shrinkwell
