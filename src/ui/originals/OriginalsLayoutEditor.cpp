/*
 * Puts together an editor for folder levels and file name, with a preview tree beside it and
 * Cancel and Done below. The model holds a working copy of the layout: the controls change it, and
 * its changed signal runs refresh(), which brings the presets, the level rows, the name menu and
 * the preview back in line. New samples redraw the preview alone. The owner gets the edited layout
 * only through done(); cancel() just reports that the user gave up.
 */
#include "ui/originals/OriginalsLayoutEditor.h"

#include "appmodel/layout/OriginalsPreview.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/QtText.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/Typography.h"
#include "ui/originals/FolderPresetPicker.h"
#include "ui/originals/OriginalsTreePreview.h"
#include "ui/originals/SymbolButton.h"
#include "ui/originals/TemplateFieldView.h"
#include "ui/originals/TokenPalette.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

QLabel* headline(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(Typography::font(TextStyle::headline, QFont::DemiBold));
    return label;
}

SymbolLabel* symbolLabel(const QString& symbol, Ink ink) {
    auto* label = new SymbolLabel;
    label->set(symbol, ink, {}, ink);
    // One width for all symbols, so the fields beside them line up. The indent of the add button
    // in syncLevels() counts on these 18 pixels plus the gap of 8.
    label->setFixedWidth(18);
    return label;
}

QFrame* line(QFrame::Shape shape) {
    auto* divider = new QFrame;
    divider->setFrameShape(shape);
    divider->setFrameShadow(QFrame::Sunken);
    return divider;
}



} // namespace

// Translated at the first call and kept for the rest of the run, so the returned reference stays
// valid.
const QString& OriginalsLayoutEditor::help() {
    static const QString text = tr(
        "Drag tiles into a folder level or the file name, or click a tile to add it to the highlighted row. Drag a "
        "tile back to the tiles above to remove it. A file that already exists is never replaced: the new one gets "
        "\u201C2\u201D, \u201C3\u201D and so on. A Live Photo\u2019s photo and video always share one name. The "
        "example uses recent items from your library.");
    return text;
}

OriginalsLayoutEditor::OriginalsLayoutEditor(const OriginalsLayout& layout, std::shared_ptr<OriginalsSamples> samples,
                                             OnDone onDone, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), model_(layout), samples_(std::move(samples)), onDone_(std::move(onDone)),
      onCancel_(std::move(onCancel)) {
    // Widths in letters of the present font, so a larger font widens the window instead of cutting it.
    const int letter = fontMetrics().averageCharWidth();
    auto* column = new QVBoxLayout(this);
    // No outer margins, so the dividers reach the edges; the left side and the bottom bar bring
    // their own.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    // Only the left side stretches. The preview stays between 46 and 52 letters wide, so extra
    // room goes to the rows.
    main->addWidget(buildLeft(), 1);
    main->addWidget(line(QFrame::VLine));
    preview_ = new OriginalsTreePreview;
    preview_->setMinimumWidth(46 * letter);
    preview_->setMaximumWidth(52 * letter);
    main->addWidget(preview_);
    column->addLayout(main, 1);
    column->addWidget(line(QFrame::HLine));
    bottomBar_ = buildBottomBar();
    column->addWidget(bottomBar_);

    modelObserver_ = model_.changed.connect([this] { refresh(); });
    // Samples are optional; without them refreshPreview() falls back to the demo source.
    if (samples_) samplesObserver_ = samples_->changed.connect([this] { refreshPreview(); });
    // Fills in the first state. It uses the presets, the level block, the name menu and the
    // preview, so it has to come after all of them are built.
    refresh();
}

QWidget* OriginalsLayoutEditor::buildLeft() {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so its rows wrap to the window instead of
    // running out of sight; there is no horizontal bar to reach them.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport's width, rewrap the rows and so change
    // the very height that decides about the bar.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setMinimumWidth(66 * fontMetrics().averageCharWidth());
    auto* content = new QWidget;
    leftContent_ = content;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(18);

    auto* presetsBlock = new QVBoxLayout;
    presetsBlock->setSpacing(8);
    presetsBlock->addWidget(headline(tr("Folders")));
    // Both functions go to the working copy, so picking a preset can still be cancelled.
    presets_ = new FolderPresetPicker([this] { return model_.layout(); },
                                      [this](const OriginalsLayout& layout) { model_.setLayout(layout); });
    presetsBlock->addWidget(presets_);
    stack->addLayout(presetsBlock);

    palette_ = new TokenPalette(model_);
    stack->addWidget(palette_);
    stack->addWidget(buildLevels());
    stack->addWidget(buildName());
    stack->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* OriginalsLayoutEditor::buildLevels() {
    levelsBlock_ = new QWidget;
    levelsLayout_ = new QVBoxLayout(levelsBlock_);
    levelsLayout_->setContentsMargins(0, 0, 0, 0);
    levelsLayout_->setSpacing(8);
    addLevel_ = new SymbolButton("plus", LabelTier::secondary, tr("Add Level"));
    connect(addLevel_, &QToolButton::clicked, this, [this] { model_.addLevel(); });
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(0);
    // Starts without width; syncLevels() sets it for the number of levels. The layout owns the
    // spacer, and the member only points to it.
    addIndent_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    addRow->addSpacerItem(addIndent_);
    addRow->addWidget(addLevel_);
    addRow->addStretch(1);
    // This row is the last item of the block. syncLevels() inserts level rows in front of it by
    // index.
    levelsLayout_->addLayout(addRow);
    return levelsBlock_;
}

QWidget* OriginalsLayoutEditor::buildName() {
    auto* block = new QWidget;
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(headline(tr("File Name")));
    header->addStretch(1);
    nameMenu_ = new QToolButton;
    nameMenu_->setAutoRaise(true);
    nameMenu_->setPopupMode(QToolButton::InstantPopup);
    nameMenu_->setToolTip(tr("Ready-made file names"));
    // setMenu() does not take ownership, so the button is made the parent and deletes the menu.
    auto* menu = new QMenu(nameMenu_);
    for (auto preset : allNamePresets) {
        menu->addAction(qs(OriginalsPreview::title(preset)), this, [this, preset] {
            // Replaces the whole name; the focus and a text edit in progress stay.
            OriginalsLayout layout = model_.layout();
            // Changes a copy of the present layout, so the folder levels stay as they are.
            layout.name = nameTemplate(preset);
            model_.setLayout(layout);
        });
    }
    nameMenu_->setMenu(menu);
    header->addWidget(nameMenu_);
    stack->addLayout(header);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(symbolLabel("doc.fill", LabelTier::secondary), 0, Qt::AlignVCenter);
    nameRow_ = new TemplateFieldView(model_, TemplateField::name(), tr("Drop tiles for the file name"));
    nameRow_->setSubmit([this] { done(); });
    row->addWidget(nameRow_, 1);
    auto* extension = new SymbolLabel;
    extension->set({}, LabelTier::tertiary, QStringLiteral(".ext"), LabelTier::tertiary);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont callout = Typography::font(TextStyle::callout);
    // A font is sized in pixels or in points, and pixelSize() is -1 for one set in points. Copying
    // the unit in use matters: a callout of 13 pixels sets 13 pixels, one of 10.5 points goes to
    // the other branch.
    if (callout.pixelSize() > 0) mono.setPixelSize(callout.pixelSize());
    else mono.setPointSizeF(callout.pointSizeF());
    extension->setFont(mono);
    extension->setToolTip(tr("The original extension is always kept: .HEIC, .MOV, .NEF"));
    row->addWidget(extension, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    return block;
}

QWidget* OriginalsLayoutEditor::buildBottomBar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 14, 20, 14);
    row->addWidget(new InfoButton(help()));
    row->addStretch(1);
    cancel_ = new QPushButton(tr("Cancel"));
    done_ = new QPushButton(tr("Done"));
    // In a dialog, Return then presses Done; keyPressEvent() covers Return elsewhere.
    done_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(done_, &QPushButton::clicked, this, [this] { done(); });
    row->addWidget(cancel_);
    row->addWidget(done_);
    return bar;
}

QSize OriginalsLayoutEditor::sizeHint() const {
    // The left side gets 72 letters and the preview its maximum. With letters 7 pixels wide that
    // is 504 + 364 = 868.
    const int width = 72 * fontMetrics().averageCharWidth() + preview_->maximumWidth();
    // Asks the content and not the scroll area around it, whose own hint is capped. Wrapping
    // content needs the width first, since a narrower column is taller.
    const int left = leftContent_->hasHeightForWidth() ? leftContent_->heightForWidth(width - preview_->maximumWidth())
                                                       : leftContent_->sizeHint().height();
    return {width, left + 1 + bottomBar_->sizeHint().height()};
}

// Null for an index outside the present rows. Rows come and go with the levels, so the pointer
// should not be kept across a model change.
TemplateFieldView* OriginalsLayoutEditor::levelRow(int index) const {
    return index >= 0 && index < levelRowCount() ? levels_[static_cast<size_t>(index)].field : nullptr;
}

QToolButton* OriginalsLayoutEditor::removeLevelButton(int index) const {
    return index >= 0 && index < levelRowCount() ? levels_[static_cast<size_t>(index)].remove : nullptr;
}

void OriginalsLayoutEditor::done() {
    // Comes before layout() is read, so whatever it changes in the model is part of what the owner
    // receives.
    model_.finishEditing();
    // Calling an empty std::function throws, hence the check here and in cancel().
    if (onDone_) onDone_(model_.layout());
}

void OriginalsLayoutEditor::cancel() {
    if (onCancel_) onCancel_();
}

// Sees only the keys that the focused child did not accept. Return is the main key, Enter the one
// on the keypad. Other keys go to the base class, which passes them on to the parent.
void OriginalsLayoutEditor::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        done();
        return;
    case Qt::Key_Escape:
        cancel();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void OriginalsLayoutEditor::refresh() {
    presets_->refresh();
    // Runs before the preview so that the rows already match the layout. The visibility below also
    // covers the "Add Level" button, which sits in the same block.
    syncLevels();
    levelsBlock_->setVisible(model_.layout().usesFolders);
    nameMenu_->setText(qs(OriginalsPreview::nameTitle(model_.layout())));
    refreshPreview();
}

void OriginalsLayoutEditor::syncLevels() {
    // Rows are kept while their level exists, so a drag that starts in one is never cut short.
    const int count = model_.layout().usesFolders ? static_cast<int>(model_.layout().folders.size()) : 0;
    // A row stands for a position, not for certain tiles. When the second of three levels is
    // removed, the last row goes and the first two stay for the levels that remain.
    while (levelRowCount() > count) {
        Level gone = levels_.back();
        levels_.pop_back();
        gone.row->hide();
        // The change may come from this row's own remove button, whose click is still being
        // handled. Deleting at once would destroy the sender in the middle of its signal, so the
        // row is hidden now and deleted from the event loop.
        gone.row->deleteLater();
    }
    while (levelRowCount() < count) {
        const int i = levelRowCount();
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        // Each level is indented 12 pixels more than the one above: 0, 12, 24.
        line->setContentsMargins(i * 12, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(symbolLabel("folder.fill", SystemColor::blue), 0, Qt::AlignVCenter);
        auto* field = new TemplateFieldView(model_, TemplateField::level(i), tr("Drop tiles for level %1").arg(i + 1));
        field->setSubmit([this] { done(); });
        line->addWidget(field, 1);
        auto* remove = new SymbolButton("minus.circle", LabelTier::secondary);
        remove->setToolTip(tr("Remove this folder level"));
        remove->setAccessibleName(tr("Remove level %1").arg(i + 1));
        // The index is captured by value and stays right, because rows are added and dropped only
        // at the end.
        connect(remove, &QToolButton::clicked, this, [this, i] { model_.removeLevel(i); });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        // Index i is the place just behind the existing rows, so the add button's row stays last.
        // The insertion also gives the new row its parent.
        levelsLayout_->insertWidget(i, row);
        levels_.push_back({row, field, remove});
    }
    // In line with the field of the level it would add: its indent, the folder symbol and the gap.
    addIndent_->changeSize(count * 12 + 26 - 6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // A spacer's new size is not noticed by a layout that has already computed its geometry, so it
    // is told to start again. With two levels the spacer is 2 * 12 + 26 - 6 = 44 wide.
    levelsLayout_->invalidate();
    // At the maximum number of levels the button disappears, so a click cannot ask for one more.
    addLevel_->setVisible(static_cast<int>(model_.layout().folders.size()) < OriginalsLayoutEditorModel::maxLevels);
}

void OriginalsLayoutEditor::refreshPreview() {
    using Source = OriginalsTreePreview::SampleSource;
    // With no samples object the preview gets an empty list, marked as demo.
    if (!samples_) return preview_->show(model_.layout(), {}, Source::demo);
    // The source is passed along with the samples, so the preview can tell library items from
    // examples.
    preview_->show(model_.layout(), samples_->samples(), samples_->fromLibrary() ? Source::library : Source::demo);
}

} // namespace shrinkwell
