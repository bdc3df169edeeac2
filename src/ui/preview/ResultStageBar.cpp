/*
 * Shows one ResultViewing as a badge, a symbol and a caption on a dark plate, with a two-segment
 * switch beside it. setResult stores the value and updates the widgets, then fitCaption picks the
 * caption text for the current width, as it does again on each resize. A click on a segment does
 * not move the switch by itself: it asks the controller for a side, and the switch follows when
 * setResult brings the new state.
 */
#include "ui/preview/ResultStageBar.h"

#include "appmodel/preview/PreviewController.h"
#include "model/media/Format.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"
#include "ui/preview/StageChip.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace shrinkwell {

namespace {

// A widget on a dark plate of its own.
class Plate : public QWidget {
public:
    Plate(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        StageChip::paint(painter, rect(), radius_);
    }

private:
    qreal radius_;
};

// One segment of the side switch: its title and the key that does the same.
class Segment : public QAbstractButton {
public:
    Segment(const QString& title, const QString& key, QWidget* parent) : QAbstractButton(parent), key_(key) {
        setText(title);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(title == QStringLiteral("Result") ? tr("Show this job\u2019s compressed copy (1)")
                                                     : tr("Show the original to compare (2)"));
    }
    // Measures the title in DemiBold, the checked weight, so the segment keeps its size when it is
    // switched. The numbers must match paintEvent: a title 40 wide with a cap of 16 gives 16 + 40
    // + 6 + 16 = 78, and the cap is then drawn from 54 to 70, leaving 8 at the right.
    QSize sizeHint() const override {
        QFont f = Typography::font(TextStyle::callout, QFont::DemiBold);
        const QFont cap = Figures::font(Typography::font(TextStyle::caption, QFont::Medium));
        return {16 + QFontMetrics(f).horizontalAdvance(text()) + 6 + int(StageChip::keyCapWidth(cap, key_)),
                QFontMetrics(f).height() + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 56));
            painter.drawRoundedRect(rect(), 6, 6);
        }
        painter.setPen(Qt::white);
        painter.setFont(Typography::font(TextStyle::callout, isChecked() ? QFont::DemiBold : QFont::Normal));
        const int w = painter.fontMetrics().horizontalAdvance(text());
        painter.drawText(QRect(8, 0, w + 1, height()), Qt::AlignVCenter, text());
        const QFont cap = Figures::font(Typography::font(TextStyle::caption, QFont::Medium));
        // paintKeyCap draws in the painter's current font, so this must be the font that
        // keyCapWidth measured.
        painter.setFont(cap);
        StageChip::paintKeyCap(painter, QRectF(8 + w + 6, (height() - 16) / 2.0, StageChip::keyCapWidth(cap, key_), 16), key_);
    }

private:
    QString key_;
};

// A missing level becomes -1 and takes the slider symbol, as does a number outside 0 to 2.
QString qualitySymbol(const std::optional<int>& level) {
    switch (level.value_or(-1)) {
    case 0: return QStringLiteral("gauge.with.dots.needle.0percent");
    case 1: return QStringLiteral("gauge.with.dots.needle.50percent");
    case 2: return QStringLiteral("gauge.with.dots.needle.100percent");
    default: return QStringLiteral("slider.horizontal.3");
    }
}

} // namespace

ResultStageBar::ResultStageBar(PreviewController& controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setPalette(StageChip::palette(palette()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);

    chip_ = new Plate(8, this);
    auto* chipRow = new QHBoxLayout(chip_);
    chipRow->setContentsMargins(8, 6, 8, 6);
    chipRow->setSpacing(8);
    badge_ = new QLabel(chip_);
    QFont badgeFont = Typography::font(TextStyle::caption, QFont::Bold);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    badge_->setFont(badgeFont);
    badge_->setContentsMargins(6, 2, 6, 2);
    symbol_ = new QLabel(chip_);
    caption_ = new QLabel(chip_);
    caption_->setFont(Figures::font(Typography::font(TextStyle::callout, QFont::DemiBold)));
    caption_->setTextFormat(Qt::PlainText);
    caption_->setMinimumWidth(0);
    // Keeps the label's own text width out of the layout, so a long caption cannot force the bar
    // wider; fitCaption sets the minimum width from the caption it picks.
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    chipRow->addWidget(badge_);
    chipRow->addWidget(symbol_);
    chipRow->addWidget(caption_, 1);
    row->addWidget(chip_, 1, Qt::AlignTop | Qt::AlignLeft);
    row->addStretch(0);

    picker_ = new Plate(9, this);
    picker_->setAccessibleName(tr("Show"));
    auto* pickerRow = new QHBoxLayout(picker_);
    pickerRow->setContentsMargins(3, 3, 3, 3);
    pickerRow->setSpacing(2);
    resultSegment_ = new Segment(tr("Result"), QStringLiteral("1"), picker_);
    originalSegment_ = new Segment(tr("Original"), QStringLiteral("2"), picker_);
    pickerRow->addWidget(resultSegment_);
    pickerRow->addWidget(originalSegment_);
    picker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(picker_, 0, Qt::AlignTop | Qt::AlignRight);
    connect(resultSegment_, &QAbstractButton::clicked, this, [this] {
        // A checkable button has already flipped itself when clicked arrives, so this puts it back
        // to the side last given to setResult. Clicking Result while the original shows unchecks
        // it again until the new state comes; clicking it while the copy shows keeps it checked.
        resultSegment_->setChecked(!result_.showsOriginal);
        controller_.showResultSide(PreviewController::ResultSide::copy);
    });
    connect(originalSegment_, &QAbstractButton::clicked, this, [this] {
        originalSegment_->setChecked(result_.showsOriginal);
        controller_.showResultSide(PreviewController::ResultSide::original);
    });
}

void ResultStageBar::setResult(const ResultViewing& result) {
    result_ = result;
    const bool original = result.showsOriginal;
    badge_->setText(original ? tr("ORIGINAL") : tr("RESULT"));
    badge_->setStyleSheet(original ? QStringLiteral("color: black; background: rgba(255,255,255,217); border-radius: 4px;")
                                   : QStringLiteral("color: %1; background: %2; border-radius: 4px;")
                                         .arg(palette().color(QPalette::HighlightedText).name(), Brand::accentFill(palette()).name()));
    symbol_->setVisible(!original);
    symbol_->setPixmap(Symbols::icon(qualitySymbol(result.quality.level), QColor(Qt::white)).pixmap(16, 16));
    const auto captions = result.captions();
    chip_->setAccessibleName(original ? tr("Original of %1, %2").arg(qs(result.name), qs(Format::bytes(result.originalBytes)))
                                      : tr("Result of %1: %2").arg(qs(result.name), qs(captions.front())));
    picker_->setVisible(result.originalSource.has_value());
    resultSegment_->setChecked(!original);
    originalSegment_->setChecked(original);
    // Comes last because the badge text and the visibility of the symbol and switch decide how
    // much room is left.
    fitCaption();
}

void ResultStageBar::fitCaption() {
    const auto captions = result_.captions();
    // The longest caption that fits the width the switch leaves; the shortest when none does.
    const int pickerWidth = picker_->isVisible() ? picker_->sizeHint().width() + 8 : 0;
    // Repeats the margins and spacings set in the constructor, so change both together. With a
    // badge of 60, a visible symbol and a switch of 160, this is 24 + 16 + 60 + 8 + 24 + 168 =
    // 300, which leaves 200 in a bar 500 wide.
    const int taken = 12 + 12 + 8 + 8 + badge_->sizeHint().width() + 8 + (symbol_->isVisible() ? 16 + 8 : 0) + pickerWidth;
    const int room = width() - taken;
    const QFontMetrics metrics(caption_->font());
    // Needs at least one caption, ordered from longest to shortest, since the first that fits
    // wins. With room for 200, widths of 260, 180 and 90 select the second; negative room leaves
    // the last.
    QString chosen = qs(captions.back());
    for (const auto& caption : captions)
        if (metrics.horizontalAdvance(qs(caption)) <= room) {
            chosen = qs(caption);
            break;
        }
    caption_->setText(chosen);
    caption_->setMinimumWidth(metrics.horizontalAdvance(chosen) + 2);
    // Read after the new minimum width is set, so the plate ends at the chosen caption instead of
    // stretching across the bar.
    chip_->setMaximumWidth(chip_->sizeHint().width());
}

QString ResultStageBar::badgeText() const { return badge_->text(); }
QString ResultStageBar::captionText() const { return caption_->text(); }
// isHidden reflects the switch's own setting, so the answer holds even before the bar is on
// screen, where isVisible would be false.
bool ResultStageBar::hasSwitch() const { return !picker_->isHidden(); }

void ResultStageBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCaption();
}

} // namespace shrinkwell
