/*
 * Lays out a row of painted buttons on a dark plate and keeps them in step with a
 * PreviewZoomModel. A click only changes the model; the model's changed signal then runs refresh,
 * which derives highlights, enabled states, tooltips, visibility and the magnification text from
 * the model and the stored reasons. No zoom state is copied into this widget, so a change made by
 * key or wheel shows up the same way as a click.
 */
#include "ui/preview/ZoomControls.h"

#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"
#include "ui/preview/StageChip.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace shrinkwell {

namespace {

// A plain button on the dark plate: symbol, optional title and key cap; filled with the accent
// while active.
class StageButton : public QAbstractButton {
public:
    StageButton(QString symbol, QString title, QString key, QWidget* parent)
        : QAbstractButton(parent), symbol_(std::move(symbol)), title_(std::move(title)), key_(std::move(key)) {
        setFont(Typography::font(TextStyle::callout, QFont::Medium));
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus); // the keys belong to the stage
    }
    void setActive(bool active) {
        if (active == active_) return;
        active_ = active;
        update();
    }
    bool isActive() const { return active_; }

    // Adds up the same steps that paintEvent walks through, so the paddings and spacings must be
    // changed in both. With a title 40 wide and a key cap of 18: 16 + 6 + 18, then 40 + 6, then 16
    // for both sides make 102. paintEvent starts at 8, puts the title at 30 and the cap at 76,
    // which ends at 94 and leaves 8 on the right.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        const QFont cap = Figures::font(Typography::font(TextStyle::caption, QFont::Medium));
        const int spacing = title_.isEmpty() ? 4 : 6;
        int width = 16 + spacing + int(StageChip::keyCapWidth(cap, key_));
        if (!title_.isEmpty()) width += metrics.horizontalAdvance(title_) + spacing;
        // Low text does not shrink the button below 28: a font height of 15 gives max(15, 18) +
        // 10, which leaves the 16-pixel icon room above and below.
        return {width + (title_.isEmpty() ? 12 : 16), std::max(metrics.height(), 18) + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        if (active_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Brand::readableFill(Brand::accent(palette()), Qt::white));
            painter.drawRoundedRect(bounds, 7, 7);
        } else if (underMouse() && isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 30));
            painter.drawRoundedRect(bounds, 7, 7);
        }
        // Disabled is tested first, so a button that is both active and disabled is dimmed to
        // 0.35. The opacity is set after the background, so it affects just the symbol, the title
        // and the key cap.
        const double opacity = !isEnabled() ? 0.35 : active_ ? 1.0 : 0.9;
        painter.setOpacity(opacity);
        const int pad = title_.isEmpty() ? 6 : 8;
        const int spacing = title_.isEmpty() ? 4 : 6;
        int x = pad;
        const QIcon icon = Symbols::icon(symbol_, QColor(Qt::white));
        icon.paint(&painter, QRect(x, (height() - 16) / 2, 16, 16));
        x += 16 + spacing;
        painter.setPen(Qt::white);
        painter.setFont(font());
        if (!title_.isEmpty()) {
            const int w = fontMetrics().horizontalAdvance(title_);
            painter.drawText(QRect(x, 0, w + 1, height()), Qt::AlignVCenter, title_);
            x += w + spacing;
        }
        const QFont cap = Figures::font(Typography::font(TextStyle::caption, QFont::Medium));
        painter.setFont(cap);
        StageChip::paintKeyCap(painter, QRectF(x, (height() - 16) / 2.0, StageChip::keyCapWidth(cap, key_), 16), key_);
    }
    void enterEvent(QEnterEvent* event) override {
        // paintEvent reads underMouse() for the hover tint, so entering and leaving must each ask
        // for a repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    QString symbol_, title_, key_;
    bool active_ = false;
};

// The class declares its buttons as QAbstractButton because StageButton is private to this source
// file. The cast is unchecked: pass it only buttons that the constructor below made as
// StageButton.
StageButton* stageButton(QAbstractButton* button) { return static_cast<StageButton*>(button); }

} // namespace

ZoomControls::ZoomControls(PreviewZoomModel& zoom, QWidget* parent) : QWidget(parent), zoom_(zoom) {
    setPalette(StageChip::palette(palette()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    actualSize_ = new StageButton(QStringLiteral("plus.magnifyingglass"), tr("100%"), QStringLiteral("Z"), this);
    actualSize_->setAccessibleName(tr("100%"));
    loupe_ = new StageButton(QStringLiteral("square.grid.2x2"), tr("Loupe"), QStringLiteral("L"), this);
    loupe_->setAccessibleName(tr("Loupe"));
    divider_ = new QWidget(this);
    divider_->setFixedSize(7, 18);
    zoomOut_ = new StageButton(QStringLiteral("minus.magnifyingglass"), QString(), QStringLiteral("\u2212"), this);
    zoomOut_->setAccessibleName(tr("Zoom Out"));
    zoomOut_->setToolTip(tr("Zoom Out in steps up to 800%, pixels without smoothing. Pinch over the picture to zoom "
                            "smoothly (\u2212)"));
    magnification_ = new QLabel(this);
    magnification_->setFont(Figures::font(Typography::font(TextStyle::callout, QFont::DemiBold)));
    magnification_->setMinimumWidth(44);
    magnification_->setAlignment(Qt::AlignCenter);
    zoomIn_ = new StageButton(QStringLiteral("plus.magnifyingglass"), QString(), QStringLiteral("+"), this);
    zoomIn_->setAccessibleName(tr("Zoom In"));
    zoomIn_->setToolTip(tr("Zoom In in steps up to 800%, pixels without smoothing. Pinch over the picture to zoom "
                           "smoothly (+)"));
    for (QWidget* item : {static_cast<QWidget*>(actualSize_), static_cast<QWidget*>(loupe_), divider_,
                          static_cast<QWidget*>(zoomOut_), static_cast<QWidget*>(magnification_),
                          static_cast<QWidget*>(zoomIn_)})
        row->addWidget(item);

    connect(actualSize_, &QAbstractButton::clicked, this, [this] {
        // From fit or the loupe a click enters actual size, and at exactly 100% it leaves again.
        // Zoomed to another scale, say 200%, the first click returns to scale 1 and only the next
        // one goes back to the whole picture.
        if (zoom_.mode() != PreviewZoomModel::Mode::actualSize || zoom_.isActualSize())
            zoom_.toggle(PreviewZoomModel::Mode::actualSize);
        else zoom_.setScale(1);
    });
    connect(loupe_, &QAbstractButton::clicked, this, [this] { zoom_.toggle(PreviewZoomModel::Mode::loupe); });
    connect(zoomOut_, &QAbstractButton::clicked, this, [this] { zoom_.zoomOut(); });
    connect(zoomIn_, &QAbstractButton::clicked, this, [this] { zoom_.zoomIn(); });
    watch_ = zoom_.changed.connect([this] { refresh(); });
    // Fills in the first state by hand, since the connection above only reports later changes.
    refresh();
}

// Both reasons are replaced on each call, so passing an empty optional enables that button again
// and brings back its normal tooltip.
void ZoomControls::setReasons(std::optional<std::string> zoomDisabled, std::optional<std::string> loupeDisabled) {
    zoomDisabled_ = std::move(zoomDisabled);
    loupeDisabled_ = std::move(loupeDisabled);
    refresh();
}

QString ZoomControls::magnification() const { return magnification_->text(); }

void ZoomControls::refresh() {
    using Mode = PreviewZoomModel::Mode;
    // The highlight follows the exact scale, not the mode: at 200% this button is unlit, which
    // matches a click then setting the scale to 1.
    stageButton(actualSize_)->setActive(zoom_.isActualSize());
    actualSize_->setEnabled(!zoomDisabled_);
    actualSize_->setToolTip(zoomDisabled_ ? qs(*zoomDisabled_)
                            : zoom_.isActualSize()
                                ? tr("Back to the whole picture (Z)")
                                : tr("Zoom to actual size, pixel for pixel. Pinch to zoom smoothly, drag or scroll to "
                                     "move around (Z)"));
    stageButton(loupe_)->setActive(zoom_.mode() == Mode::loupe);
    loupe_->setEnabled(!loupeDisabled_);
    loupe_->setToolTip(loupeDisabled_ ? qs(*loupeDisabled_)
                                      : tr("Four versions of the same spot under the pointer. Hold 1\u20134 to fill the "
                                           "loupe with one version and flick between them. Click to hold the loupe in "
                                           "place, right-click to close it (L)"));
    const bool zoomed = zoom_.mode() != Mode::fit;
    for (QWidget* item : {divider_, static_cast<QWidget*>(zoomOut_), static_cast<QWidget*>(magnification_),
                          static_cast<QWidget*>(zoomIn_)})
        item->setVisible(zoomed);
    zoomOut_->setEnabled(zoom_.canZoomOut());
    zoomIn_->setEnabled(zoom_.canZoomIn());
    magnification_->setText(qs(zoom_.magnificationTitle()));
    magnification_->setAccessibleName(tr("Magnification %1").arg(magnification_->text()));
    // Buttons may have just appeared or vanished and the text may have changed width, so the
    // widget takes its new size at once; the plate is painted over the whole rect and would
    // otherwise keep the old width.
    adjustSize();
    update();
}

void ZoomControls::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    StageChip::paint(painter, rect(), 9);
    // isHidden() reads the flag that refresh sets on the divider itself, so the answer does not
    // depend on whether the parents are on screen.
    if (!divider_->isHidden()) {
        painter.setPen(QColor(255, 255, 255, 70));
        const QRect d = divider_->geometry();
        // The divider widget is a mere spacer of 7 by 18, and its line is painted here. With its
        // left edge at 100, center().x() is 103 and the line stands at 103.5, the middle between
        // 100 and 107.
        painter.drawLine(QPointF(d.center().x() + 0.5, d.top()), QPointF(d.center().x() + 0.5, d.bottom()));
    }
}

void ZoomControls::changeEvent(QEvent* event) {
    // A change of the system's look can bring dark text back, so the plate's palette is applied
    // again. setPalette raises another PaletteChange; the test for white text is what stops this
    // from calling itself over and over.
    if (event->type() == QEvent::PaletteChange && palette().color(QPalette::WindowText) != QColor(Qt::white))
        setPalette(StageChip::palette(palette()));
    QWidget::changeEvent(event);
}

} // namespace shrinkwell
