/*
 * Draws a photo's caption as a chip, with a second chip below it for Live Photos. The widgets are
 * built once; set() stores the state and fitWidth() picks the full or compact form, and both go
 * through apply(), which rewrites every widget from the stored state. The chips have no background
 * of their own: the label paints it behind them from their geometry.
 */
#include "ui/preview/PhotoStageLabel.h"

#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"
#include "ui/preview/StageChip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace shrinkwell {

PhotoStageLabel::PhotoStageLabel(QWidget* parent) : QWidget(parent) {
    setPalette(StageChip::palette(palette()));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    // The label always takes the size its layout asks for, so it shrinks and grows with the text
    // and the hidden parts.
    column->setSizeConstraint(QLayout::SetFixedSize);

    chip_ = new QWidget(this);
    auto* row = new QHBoxLayout(chip_);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    const QFont callout = Typography::font(TextStyle::callout);
    live_ = new QLabel(chip_);
    live_->setPixmap(Symbols::icon(QStringLiteral("livephoto"), QColor(Qt::white)).pixmap(14, 14));
    live_->setAccessibleName(tr("Live Photo"));
    spinner_ = new Spinner(chip_);
    title_ = new QLabel(chip_);
    title_->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    detail_ = new QLabel(chip_);
    detail_->setFont(Figures::font(callout));
    warning_ = new QLabel(chip_);
    warning_->setPixmap(Symbols::icon(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 214, 10)).pixmap(14, 14));
    keyCap_ = new QWidget(chip_);
    new QHBoxLayout(keyCap_);
    keyCap_->layout()->setContentsMargins(0, 0, 0, 0);
    // The order of this list is the order from left to right. The casts give all entries one type,
    // which the loop needs to deduce the list.
    for (QWidget* item : {static_cast<QWidget*>(live_), static_cast<QWidget*>(spinner_), static_cast<QWidget*>(title_),
                          static_cast<QWidget*>(detail_), static_cast<QWidget*>(warning_), keyCap_})
        row->addWidget(item);
    column->addWidget(chip_);

    liveChip_ = new QWidget(this);
    auto* liveRow = new QHBoxLayout(liveChip_);
    liveRow->setContentsMargins(10, 5, 10, 5);
    liveRow->setSpacing(8);
    liveText_ = new QLabel(liveChip_);
    liveText_->setFont(callout);
    play_ = new QToolButton(liveChip_);
    play_->setAutoRaise(true);
    play_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    play_->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    // A click leaves the keyboard focus where it was.
    play_->setFocusPolicy(Qt::NoFocus);
    liveRow->addWidget(liveText_);
    liveRow->addWidget(play_);
    column->addWidget(liveChip_);
    connect(play_, &QToolButton::clicked, this, &PhotoStageLabel::playToggled);
}

// Keeps the form chosen by the last fitWidth(), so after a change of text fitWidth() must run
// again for the choice to match.
void PhotoStageLabel::set(const PhotoStageCaption& caption, std::optional<int> number, bool isPlayingLive) {
    caption_ = caption;
    number_ = number;
    playing_ = isPlayingLive;
    apply();
}

void PhotoStageLabel::fitWidth(int width) {
    const bool wasCompact = compact_;
    // The full form is always tried first, since the size hint has to be that of the full text.
    // The result thus depends on the width alone: a hint of 420 turns compact at 300 and full
    // again at 500.
    compact_ = false;
    apply();
    if (sizeHint().width() > width) {
        compact_ = true;
        apply();
    }
    // The backgrounds are painted by this widget, so a change of form needs a repaint here.
    if (wasCompact != compact_) update();
}

void PhotoStageLabel::apply() {
    using Waiting = PhotoFrame::Waiting;
    const PhotoFrame& frame = caption_.frame;
    // An unavailable picture is not being waited for: it gets no spinner, but a status or, when
    // compact, the warning sign.
    const bool waiting = frame.waiting == Waiting::compressing || frame.waiting == Waiting::loading;
    live_->setVisible(frame.isLive);
    spinner_->setVisible(waiting);
    title_->setText(qs(caption_.title()));
    // Orange while the chosen variant is really on show.
    const QColor ink = caption_.isHighlighted() ? Brand::color(SystemColor::orange, palette()) : QColor(Qt::white);
    QPalette inked = title_->palette();
    inked.setColor(QPalette::WindowText, ink);
    title_->setPalette(inked);
    QString detail;
    if (!compact_) {
        // The detail is left out while the picture is loading, compressing or unavailable, so then
        // the status stands alone. When both are present a space joins them; a lone status gets no
        // leading space.
        if (frame.waiting == Waiting::none && caption_.detail) detail = qs(*caption_.detail);
        if (const auto status = caption_.status()) detail += (detail.isEmpty() ? QString() : QStringLiteral(" ")) + qs(*status);
    }
    QPalette dimmed = inked;
    QColor soft = ink;
    // The detail follows the title's colour at 85% opacity, so it turns orange along with it.
    soft.setAlphaF(0.85);
    dimmed.setColor(QPalette::WindowText, soft);
    detail_->setPalette(dimmed);
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    // The compact form drops the status text, and this sign stands in for it.
    warning_->setVisible(compact_ && frame.waiting == Waiting::unavailable);
    // Taking an item out of a layout hands it to the caller, and deleting the item does not delete
    // its widget, so both are deleted. Doing it at once keeps the old key cap out of the size hint
    // that fitWidth() reads next.
    while (QLayoutItem* item = keyCap_->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (number_) keyCap_->layout()->addWidget(new KeyCap(QString::number(*number_), keyCap_));
    keyCap_->setVisible(number_.has_value());
    const QString accessible = qs(caption_.accessibilityText());
    chip_->setToolTip(accessible);
    chip_->setAccessibleName(accessible);

    liveChip_->setVisible(frame.isLive);
    liveText_->setText(qs(caption_.liveText()));
    // In the compact form the second chip keeps only its button.
    liveText_->setVisible(!compact_);
    play_->setText(playing_ ? tr("Stop") : tr("Play Video"));
    play_->setIcon(Symbols::icon(playing_ ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), QColor(Qt::white)));
    // A Live Photo without a video keeps the button in view but disabled, with the tooltip set
    // just below.
    play_->setEnabled(caption_.hasLiveVideo);
    play_->setToolTip(qs(caption_.liveHelp()));
}

QString PhotoStageLabel::titleText() const { return title_->text(); }
QString PhotoStageLabel::statusText() const { return detail_->text(); }

void PhotoStageLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    StageChip::paint(painter, chip_->geometry(), 8);
    // Tests the explicit hidden flag that apply() sets, so no background is painted for a chip
    // that is switched off.
    if (!liveChip_->isHidden()) StageChip::paint(painter, liveChip_->geometry(), 8);
}

} // namespace shrinkwell
