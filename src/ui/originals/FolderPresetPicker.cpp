/*
 * Shows the folder presets as a wrapping row of checkable pills and writes the chosen one back.
 * The picker keeps no layout of its own: a click reads the current one through get_, applies the
 * preset and passes the result to set_. After that refresh() reads again and derives each chip's
 * state from what it finds, so the display follows the layout and not the click.
 */
#include "ui/originals/FolderPresetPicker.h"

#include "appmodel/layout/OriginalsPreview.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Typography.h"
#include "ui/originals/FlowLayout.h"
#include "ui/originals/SymbolCapsule.h"

#include <QPainter>

namespace shrinkwell {

namespace {
constexpr SymbolCapsule::Metrics presetMetrics{.paddingX = 9, .paddingY = 5, .gap = 5};
} // namespace

FolderPresetChip::FolderPresetChip(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setText(title);
    setCheckable(true);
    setFont(Typography::font(TextStyle::callout));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

// Measured with the metrics that paintEvent() draws with; the two have to stay the same or the
// text would not fit its pill.
QSize FolderPresetChip::sizeHint() const { return SymbolCapsule::size(font(), text(), presetMetrics); }

void FolderPresetChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!isEnabled()) p.setOpacity(0.45);
    const bool selected = isChecked();
    // A focus ring in the accent, as a keyboard user moves through the chips.
    const QColor ring = hasFocus() ? Brand::accent(palette()) : QColor();
    SymbolCapsule::paint(p, rect(), symbol_, text(), presetMetrics,
                         selected ? palette().color(QPalette::HighlightedText) : labelColor(palette(), LabelTier::primary),
                         selected ? Brand::accentFill(palette()) : labelColor(palette(), LabelTier::quaternary, 0.7), ring,
                         ring.isValid() ? 1.5 : 0);
}

FolderPresetPicker::FolderPresetPicker(Get get, Set set, QWidget* parent)
    : QWidget(parent), get_(std::move(get)), set_(std::move(set)) {
    auto* flow = new FlowLayout(6, 6, this);
    for (auto preset : allFolderPresets) {
        auto* chip = new FolderPresetChip(qs(OriginalsPreview::title(preset)), qs(OriginalsPreview::symbol(preset)));
        connect(chip, &QAbstractButton::clicked, this, [this, preset] {
            // The click has already toggled the checkable chip. Without the refresh afterwards, a
            // click on the selected preset would leave it unchecked.
            set_(OriginalsPreview::applying(preset, get_()));
            refresh();
        });
        presets_.push_back(chip);
        flow->addWidget(chip);
    }
    custom_ = new FolderPresetChip(tr("Custom"), "slider.horizontal.3");
    // The custom chip only names the state; clicking it changes nothing.
    connect(custom_, &QAbstractButton::clicked, this, [this] { refresh(); });
    flow->addWidget(custom_);
    refresh();
}

// An empty preset equals none of the list, so all preset chips go off and "Custom" appears.
// setChecked() does not emit clicked, so nothing is written back from here.
void FolderPresetPicker::refresh() {
    const auto preset = get_().folderPreset();
    for (size_t i = 0; i < presets_.size(); ++i) presets_[i]->setChecked(preset == allFolderPresets[i]);
    custom_->setVisible(!preset);
    // Clicking "Custom" toggles it off like any checkable button; this puts it back on.
    custom_->setChecked(true);
}

FolderPresetChip* FolderPresetPicker::chip(std::optional<OriginalsLayout::FolderPreset> preset) const {
    if (!preset) return custom_;
    // Uses the enum value as an index, so the values have to run from 0 in the order of
    // allFolderPresets, which filled the vector.
    return presets_[static_cast<size_t>(*preset)];
}

} // namespace shrinkwell
