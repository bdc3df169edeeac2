/*
 * Shows one variant from a stored copy of its facts and reports what the user picks. Data comes in
 * through set, which fills the controls with their signals blocked; a pick goes out as a copy of
 * the variant with a single field replaced. The row does not apply the pick to its own facts: they
 * change only in set, so each edit builds on the facts last handed in. For the original just the
 * badge and its label are shown.
 */
#include "ui/compare/VariantRow.h"

#include "model/media/Format.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/Typography.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace shrinkwell {

namespace {

// Puts `values` into a picker only when they differ from what it holds, so an open picker keeps
// its place, and selects `current`.
template <typename T>
void fillVariantPicker(QComboBox* picker, const std::vector<T>& values, T current, const std::function<QString(T)>& title) {
    // Clearing and refilling moves the current index; with signals blocked no listener can take
    // that for a choice.
    QSignalBlocker quiet(picker);
    // Numbers and titles are both compared, because a title can change while its number stays: a
    // custom rate going from 48 to 40 keeps the same enum value but needs a new text.
    bool same = picker->count() == int(values.size());
    for (int i = 0; same && i < picker->count(); ++i)
        same = picker->itemData(i).toInt() == int(values[i]) && picker->itemText(i) == title(values[i]);
    if (!same) {
        picker->clear();
        for (auto value : values) picker->addItem(title(value), int(value));
    }
    // findData gives -1 when the current value is not among the choices, which leaves the picker
    // without a selection.
    picker->setCurrentIndex(picker->findData(int(current)));
}

} // namespace

VariantRow::VariantRow(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    badge_ = new QLabel(this);
    badge_->setFixedSize(24, 24);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setFont(Typography::font(TextStyle::callout, QFont::DemiBold));
    row->addWidget(badge_);

    originalLabel_ = new QLabel(tr("Original"), this);
    originalLabel_->setFont(Typography::font(TextStyle::callout, QFont::Medium));
    row->addWidget(originalLabel_);

    controls_ = new QWidget(this);
    auto* pickers = new QHBoxLayout(controls_);
    pickers->setContentsMargins(0, 0, 0, 0);
    pickers->setSpacing(12);
    quality_ = new QComboBox(controls_);
    quality_->setAccessibleName(tr("Quality"));
    quality_->setFixedWidth(88);
    // These three entries are fixed, so set only moves the selection here. The other two pickers
    // depend on the source and are filled by set.
    for (auto level : {QualityLevel::low, QualityLevel::standard, QualityLevel::high})
        quality_->addItem(level == QualityLevel::low ? tr("Low") : level == QualityLevel::high ? tr("High") : tr("Medium"),
                          int(level));
    resolution_ = new QComboBox(controls_);
    resolution_->setAccessibleName(tr("Resolution"));
    resolution_->setFixedWidth(110);
    frameRate_ = new QComboBox(controls_);
    frameRate_->setAccessibleName(tr("Frame rate"));
    frameRate_->setFixedWidth(130);
    encoder_ = new QLabel(controls_);
    encoder_->setFont(Typography::font(TextStyle::callout));
    pickers->addWidget(labeled(tr("Quality"), quality_));
    pickers->addWidget(labeled(tr("Resolution"), resolution_));
    pickers->addWidget(labeled(tr("Frame rate"), frameRate_));
    pickers->addWidget(labeled(tr("Planned encoder"), encoder_));
    row->addWidget(controls_);
    row->addStretch(1);

    queue_ = new QToolButton(this);
    queue_->setAutoRaise(true);
    queue_->setToolTip(tr("Add the whole video to the queue with these settings"));
    remove_ = new QToolButton(this);
    remove_->setAutoRaise(true);
    remove_->setAccessibleName(tr("Remove Variant"));
    row->addWidget(queue_);
    row->addWidget(remove_);
    // Runs after the labeled calls, as it also colours the captions they collected.
    refreshIcons();

    // The activated signal comes from the user only, never from set, and also when the same entry
    // is picked again. Starting from a copy of the stored variant keeps the fields this picker
    // does not show.
    connect(quality_, &QComboBox::activated, this, [this] {
        auto variant = facts_.variant;
        variant.quality = QualityLevel(quality_->currentData().toInt());
        Q_EMIT edited(variant);
    });
    connect(resolution_, &QComboBox::activated, this, [this] {
        auto variant = facts_.variant;
        variant.output.resolution = OutputResolution(resolution_->currentData().toInt());
        Q_EMIT edited(variant);
    });
    connect(frameRate_, &QComboBox::activated, this, [this] {
        auto variant = facts_.variant;
        variant.output.frameRate = FrameRateLimit(frameRate_->currentData().toInt());
        Q_EMIT edited(variant);
    });
    connect(queue_, &QToolButton::clicked, this, &VariantRow::enqueueRequested);
    connect(remove_, &QToolButton::clicked, this, &VariantRow::removeRequested);
}

// Stacks a caption over a control, which becomes a child of the returned box. The caption is
// remembered so that refreshIcons can recolour it.
QWidget* VariantRow::labeled(const QString& caption, QWidget* control) {
    auto* box = new QWidget(controls_);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* label = new QLabel(caption, box);
    label->setFont(Typography::font(TextStyle::caption));
    captions_.push_back(label);
    column->addWidget(label);
    column->addWidget(control);
    return box;
}

void VariantRow::set(const Facts& facts) {
    facts_ = facts;
    const auto& v = facts.variant;
    badge_->setText(QString::number(facts.index));
    originalLabel_->setVisible(v.isOriginal);
    controls_->setVisible(!v.isOriginal);
    queue_->setVisible(!v.isOriginal && facts.canEnqueue);
    remove_->setVisible(!v.isOriginal);
    // The original has nothing to choose. The hidden pickers keep their old content until set is
    // called with a sample.
    if (v.isOriginal) return;

    {
        QSignalBlocker quiet(quality_);
        // The picker has no entry for automatic, and looking it up would give -1 and a blank
        // picker, so it is shown as Medium. The stored variant stays automatic until the user
        // picks a quality.
        quality_->setCurrentIndex(quality_->findData(int(v.quality == QualityLevel::automatic ? QualityLevel::standard : v.quality)));
    }
    fillVariantPicker<OutputResolution>(resolution_, ComparisonChoices::resolutions(facts.sourceShortSide, v.output.resolution),
                                 v.output.resolution,
                                 [&](OutputResolution r) { return resolutionTitle(r, v.output); });
    fillVariantPicker<FrameRateLimit>(frameRate_, ComparisonChoices::frameRates(facts.sourceFrameRate, v.output.frameRate),
                               v.output.frameRate, [&](FrameRateLimit f) { return frameRateTitle(f, v.output); });
    encoder_->setText(facts.plannedEncoder);
    queue_->setAccessibleName(tr("Queue Full Video · %1").arg(qs(v.title())));
    remove_->setEnabled(facts.canRemove);
    // The last sample keeps its button, only disabled, and the help gives the reason.
    remove_->setToolTip(facts.canRemove ? tr("Remove this variant") : tr("At least one sample is needed"));
}

// Swaps only the resolution in a copy of the output, so the title is worked out with the variant's
// other output settings.
QString VariantRow::resolutionTitle(OutputResolution resolution, const OutputFormat& output) {
    auto shown = output;
    shown.resolution = resolution;
    return qs(shown.resolutionTitle());
}

QString VariantRow::frameRateTitle(FrameRateLimit limit, const OutputFormat& output) {
    if (limit == FrameRateLimit::original) return tr("Original");
    // The custom entry names a rate only when the variant itself uses one: with a custom 48 it
    // reads "≤ 48 fps". Otherwise the limit's general title is used.
    std::string rate = limit == FrameRateLimit::custom && output.frameRate == FrameRateLimit::custom && output.customFrameRate
                           ? Format::frameRate(output.customFrameRate)
                           : title(limit);
    return qs("≤ " + rate + " fps");
}

void VariantRow::refreshIcons() {
    queue_->setIcon(Symbols::icon("plus.circle", palette(), LabelTier::secondary));
    remove_->setIcon(Symbols::icon("minus.circle", palette(), LabelTier::secondary));
    for (auto* caption : captions_) {
        // Once its text colour is set, a caption no longer takes that colour from its parent, so
        // it has to be set again after each palette change.
        QPalette p = caption->palette();
        p.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
        caption->setPalette(p);
    }
}

void VariantRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(labelColor(palette(), LabelTier::secondary, 0.2));
    // The disc is drawn by the row and the number by the badge label. Children paint after their
    // parent, so the number lands on top.
    painter.drawEllipse(QRectF(badge_->geometry()));
    // The divider along the bottom edge.
    painter.fillRect(QRect(0, height() - 1, width(), 1), labelColor(palette(), LabelTier::quaternary));
}

void VariantRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons are made from the palette's colours and do not follow it by themselves.
    // Recolouring the captions sends the event to them, not to this row, so this does not loop.
    if (event->type() == QEvent::PaletteChange) refreshIcons();
}

} // namespace shrinkwell
