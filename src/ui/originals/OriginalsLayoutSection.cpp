/*
 * Shows the stored originals layout in the settings and lets the user change its folder preset.
 * The picker writes straight to the settings. Their change signal, the loaded samples and the
 * editor window's presence all lead to refresh(), which re-reads everything and rebuilds the
 * example row only when its parts differ. Sample loading waits until the block is shown. While an
 * editor window is open, the picker is locked.
 */
#include "ui/originals/OriginalsLayoutSection.h"

#include "ui/base/WindowRegistry.h"
#include "appmodel/AppModel.h"
#include "appmodel/layout/OriginalsPreview.h"
#include "appmodel/layout/OriginalsSamples.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Typography.h"
#include "ui/originals/FolderPresetPicker.h"
#include "ui/originals/OriginalsLayoutWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// Symbol and text share one tier. The label has no parent yet, so the caller must put it into a
// layout, which then gives it one.
SymbolLabel* inkLabel(const QString& symbol, const QString& text, LabelTier tier) {
    auto* label = new SymbolLabel;
    label->set(symbol, tier, text, tier);
    return label;
}

} // namespace

const QString& OriginalsLayoutSection::help() {
    // Translated once, on the first call; being static, it outlives the reference handed out.
    static const QString text =
        tr("Choose how saved originals are organized: all in one folder, or in folders by date, camera, album and "
           "more. Build your own layout from tiles in Edit Folders and Names. The layout is fixed when a photo is "
           "added to the queue.");
    return text;
}

OriginalsLayoutSection::OriginalsLayoutSection(const UiContext& context, QWidget* parent)
    : QWidget(parent), context_(context), samples_(std::make_shared<OriginalsSamples>(*context.mainQueue)) {
    AppSettings& settings = *context.settings;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // Both lambdas refer to the settings object itself, not to the local name, so they stay valid
    // after the constructor but need the settings to outlive the picker.
    presets_ = new FolderPresetPicker([&settings] { return settings.originalsLayout(); },
                                      [&settings](const OriginalsLayout& layout) { settings.setOriginalsLayout(layout); });
    top->addWidget(presets_, 1);
    top->addWidget(new InfoButton(help()), 0, Qt::AlignTop);
    column->addLayout(top);

    example_ = new QWidget;
    example_->setFont(Typography::font(TextStyle::callout));
    // The layout installs itself on example_; showExample() casts it back to QHBoxLayout, so its
    // type must stay the same.
    new QHBoxLayout(example_);
    example_->layout()->setContentsMargins(0, 2, 0, 2);
    example_->layout()->setSpacing(4);
    column->addWidget(example_);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    nameRow->addWidget(new QLabel(tr("File name")));
    nameRow->addStretch(1);
    nameTitle_ = inkLabel({}, {}, LabelTier::secondary);
    nameRow->addWidget(nameTitle_);
    edit_ = new QPushButton(tr("Edit Folders and Names\u2026"));
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (context_.windows) context_.windows->originalsLayout.open();
    });
    nameRow->addWidget(edit_);
    column->addLayout(nameRow);

    // The name of the changed setting is ignored: a change to any setting refreshes the whole
    // block, including one the picker has just made.
    settingsObserver_ = settings.changed.connect([this](std::string_view) { refresh(); });
    samplesObserver_ = samples_->changed.connect([this] { refresh(); });
    // The open editor holds its own copy: a preset picked here would be overwritten by its Done.
    connect(&LayoutWindowPresence::shared(), &LayoutWindowPresence::changed, this, [this] { refresh(); });
    refresh();
}

OriginalsLayoutSection::~OriginalsLayoutSection() = default;

void OriginalsLayoutSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Samples are requested on each show, not in the constructor; without a model the block keeps
    // the samples it has.
    if (context_.model) samples_->load(*context_.model);
}

void OriginalsLayoutSection::refresh() {
    const AppSettings& settings = *context_.settings;
    const OriginalsLayout& layout = settings.originalsLayout();
    // Disables the whole block, the edit button included, while originals are not kept.
    setEnabled(settings.keepOriginals());
    presets_->refresh();
    const bool editorOpen = LayoutWindowPresence::shared().isOpen();
    presets_->setEnabled(!editorOpen);
    presets_->setToolTip(editorOpen ? tr("The Originals Folder Layout window is open: choose the folders there.") : QString());
    nameTitle_->set({}, LabelTier::secondary, qs(OriginalsPreview::nameTitle(layout)), LabelTier::secondary);
    QStringList parts;
    for (const auto& part : OriginalsPreview::examplePath(layout, samples_->samples())) parts << qs(part);
    // Most refreshes leave the path as it was; comparing first avoids rebuilding the labels each
    // time.
    if (parts != exampleParts_) showExample(parts);
}

void OriginalsLayoutSection::showExample(const QStringList& parts) {
    exampleParts_ = parts;
    auto* row = static_cast<QHBoxLayout*>(example_->layout());
    // takeAt() hands over only the layout item, so its label needs its own deletion. The trailing
    // stretch has no widget, hence the test.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    example_->setVisible(!parts.isEmpty());
    // Parts Originals, 2024 and a.jpg give folder, chevron, folder, chevron, photo: a chevron goes
    // before each part but the first, and the last part gets the photo symbol and the primary
    // tier.
    for (int i = 0; i < parts.size(); ++i) {
        const bool last = i == parts.size() - 1;
        if (i > 0) {
            auto* chevron = inkLabel("chevron.right", {}, LabelTier::tertiary);
            chevron->setFont(Typography::font(TextStyle::caption2));
            row->addWidget(chevron);
        }
        auto* part = inkLabel(last ? "photo" : "folder.fill", parts[i], last ? LabelTier::primary : LabelTier::secondary);
        part->setFont(example_->font());
        row->addWidget(part);
    }
    row->addStretch(1);
    example_->setAccessibleName(tr("Example: %1").arg(parts.join(QStringLiteral(", "))));
}

} // namespace shrinkwell
