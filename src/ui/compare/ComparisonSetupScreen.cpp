/*
 * Builds two faces in a stacked widget, a progress page with Cancel and a form, and shows the one
 * that fits the state of the session's comparison. Control flows in one direction: the widgets'
 * handlers only call the session, and refresh() reads everything back from it, so a choice becomes
 * visible at the next refresh. The form's widgets stay in place across refreshes; the length
 * choices and the variant rows are built again only when their lists differ. Setting a widget from
 * the session must not count as user input, which is why refresh() blocks signals around the
 * slider and the picker.
 */
#include "ui/compare/ComparisonSetupScreen.h"

#include "ui/compare/VariantRow.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Brand.h"
#include "ui/kit/Figures.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/SymbolLabel.h"
#include "ui/kit/ThumbnailView.h"
#include "ui/kit/Typography.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

namespace shrinkwell {

namespace {

using SetupStateKind = ComparisonModel::State::Kind;

// The slider moves the start in tenths of a second.
constexpr double setupStartSteps = 10;

QLabel* setupText(QWidget* parent, int maxWidth) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // Centred in its column, a wrapping label would take its narrow hint and lose the lines that do
    // not fit: it keeps its whole width, and its height follows the lines.
    label->setFixedWidth(maxWidth);
    label->setFont(Typography::font(TextStyle::callout));
    return label;
}

} // namespace

// Builds every widget once and wires it; texts, ranges and rows that depend on the session are
// left to refresh(). The screen keeps a reference to the session, which must therefore outlive it.
ComparisonSetupScreen::ComparisonSetupScreen(ComparisonSession& session, ThumbnailSource* thumbnails, QWidget* parent)
    : QWidget(parent), session_(session) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    faces_ = new QStackedWidget(this);
    outer->addWidget(faces_);

    auto* working = new QWidget(faces_);
    auto* workingColumn = new QVBoxLayout(working);
    workingColumn->setSpacing(18);
    workingColumn->addStretch(1);
    auto* spinner = new Spinner(working);
    spinner->setFixedSize(32, 32);
    workingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    status_ = new QLabel(working);
    status_->setAlignment(Qt::AlignCenter);
    workingColumn->addWidget(status_);
    auto* cancel = new QPushButton(tr("Cancel"), working);
    workingColumn->addWidget(cancel, 0, Qt::AlignHCenter);
    workingColumn->addStretch(1);
    connect(cancel, &QPushButton::clicked, this, [this] { session_.cancel(); });
    // Added first, this face gets index 0 and the form gets index 1. refresh() and
    // triggerDefaultAction() use these numbers, so the order of the two addWidget() calls matters.
    faces_->addWidget(working);

    auto* form = new QWidget(faces_);
    auto* column = new QVBoxLayout(form);
    column->setSpacing(18);
    column->setAlignment(Qt::AlignHCenter);
    thumbnail_ = new ThumbnailView(thumbnails, form);
    thumbnail_->setFrameSize(320, 180);
    thumbnail_->setCornerRadius(8);
    column->addWidget(thumbnail_, 0, Qt::AlignHCenter);

    startSlider_ = new QSlider(Qt::Horizontal, form);
    startSlider_->setFixedWidth(384);
    startSlider_->setAccessibleName(tr("Start"));
    column->addWidget(startSlider_, 0, Qt::AlignHCenter);
    // The slider counts tenths of a second, so a value of 125 sets the start to 12.5 s.
    // valueChanged also fires when code moves the slider, not just the user.
    connect(startSlider_, &QSlider::valueChanged, this, [this](int value) { session_.setStart(value / setupStartSteps); });

    caption_ = new QLabel(form);
    caption_->setFont(Figures::font(Typography::font(TextStyle::headline, QFont::DemiBold)));
    caption_->setAlignment(Qt::AlignCenter);
    column->addWidget(caption_, 0, Qt::AlignHCenter);

    auto* lengthRow = new QWidget(form);
    auto* lengthLayout = new QHBoxLayout(lengthRow);
    lengthLayout->setContentsMargins(0, 0, 0, 0);
    auto* lengthLabel = new QLabel(tr("Sample length"), lengthRow);
    lengthPicker_ = new QComboBox(lengthRow);
    lengthPicker_->setAccessibleName(tr("Sample length"));
    lengthLayout->addWidget(lengthLabel);
    lengthLayout->addWidget(lengthPicker_, 1);
    lengthRow->setFixedWidth(220);
    column->addWidget(lengthRow, 0, Qt::AlignHCenter);
    // activated fires for a choice made by the user, not for setCurrentIndex(). The seconds come
    // from the item's data, so the title can be worded freely.
    connect(lengthPicker_, &QComboBox::activated, this,
            [this] { session_.setLength(lengthPicker_->currentData().toDouble()); });

    auto* block = new QWidget(form);
    block->setMaximumWidth(680);
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(8);
    // Holds nothing yet: refreshRows() fills it with one row per variant, and the Add button stays
    // beneath because it sits in a layout of its own.
    rowsBox_ = new QVBoxLayout;
    rowsBox_->setSpacing(8);
    blockColumn->addLayout(rowsBox_);
    auto* under = new QHBoxLayout;
    add_ = new QPushButton(tr("Add Variant"), block);
    connect(add_, &QPushButton::clicked, this, [this] { session_.addVariant(); });
    under->addWidget(add_);
    under->addStretch(1);
    notice_ = new SymbolLabel(block);
    under->addWidget(notice_);
    blockColumn->addLayout(under);
    column->addWidget(block);

    failure_ = setupText(form, 520);
    column->addWidget(failure_, 0, Qt::AlignHCenter);
    downloadText_ = setupText(form, 520);
    downloadText_->setText(tr("The original is not on this computer and must be downloaded into the library's cache "
                              "first. Your library is not changed."));
    column->addWidget(downloadText_, 0, Qt::AlignHCenter);

    action_ = new QPushButton(form);
    action_->setMinimumHeight(32);
    action_->setFont(Typography::font(TextStyle::body, QFont::DemiBold));
    action_->setMinimumWidth(160);
    column->addWidget(action_, 0, Qt::AlignHCenter);
    // needsDownload_ is read at the click, not when connecting. refreshAction() sets it together
    // with the button's title, so the click does what the button last said.
    connect(action_, &QPushButton::clicked, this, [this] { session_.encode(needsDownload_); });
    column->addStretch(1);
    faces_->addWidget(form);
    // Must stay last: refresh() uses the widgets created above, and their pointers have no value
    // before that.
    refresh();
}

// While samples are being encoded only the status text is updated and the form behind it keeps its
// old content. The first refresh in another state brings the whole form up to date before control
// returns to the event loop.
void ComparisonSetupScreen::refresh() {
    const auto& state = session_.comparison().state();
    if (state.kind == SetupStateKind::working) {
        status_->setText(qs(state.text));
        QPalette p = status_->palette();
        p.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
        status_->setPalette(p);
        faces_->setCurrentIndex(0);
        return;
    }
    faces_->setCurrentIndex(1);
    // Without an item the thumbnail keeps the source it had.
    if (const auto& item = session_.item()) thumbnail_->setSource(item->source);

    startSlider_->setVisible(session_.hasStartRange());
    {
        // Both calls can emit valueChanged, which would write a rounded or clamped start back into
        // the session in the middle of a refresh.
        QSignalBlocker quiet(startSlider_);
        // Rounded down, so the slider cannot go past the latest start: 12.37 s gives 123, that is
        // 12.3 s. The range is set before the value, which would otherwise be clamped to the old
        // range.
        startSlider_->setRange(0, int(std::floor(session_.latestStart() * setupStartSteps)));
        // Rounded to the nearest step for display: a start of 4.26 s puts the handle at 43, while
        // the session keeps 4.26.
        startSlider_->setValue(int(std::lround(session_.start() * setupStartSteps)));
    }
    caption_->setText(qs(ComparisonSession::sampleRange(Seconds(session_.start()), Seconds(session_.length()), session_.duration())));
    {
        QSignalBlocker quiet(lengthPicker_);
        // Filled again only when the choices differ, so an open picker is left alone.
        const auto choices = session_.lengthChoices();
        // The choices count as unchanged when their number and the seconds at each position agree.
        // Comparing doubles exactly works because the items were filled from the same values.
        bool same = lengthPicker_->count() == qsizetype(choices.size());
        for (int i = 0; same && i < lengthPicker_->count(); ++i)
            same = lengthPicker_->itemData(i).toDouble() == choices[std::size_t(i)].seconds;
        if (!same) {
            lengthPicker_->clear();
            for (const auto& choice : choices) lengthPicker_->addItem(qs(choice.title), choice.seconds);
        }
        // Cleared first, so a session length that matches none of the choices leaves the picker
        // blank instead of showing the previous one.
        lengthPicker_->setCurrentIndex(-1);
        for (int i = 0; i < lengthPicker_->count(); ++i)
            if (lengthPicker_->itemData(i).toDouble() == session_.length()) lengthPicker_->setCurrentIndex(i);
    }
    refreshRows();

    add_->setIcon(Symbols::icon("plus", palette(), LabelTier::primary));
    add_->setEnabled(session_.canAddVariant());
    add_->setToolTip(session_.canAddVariant()
                         ? tr("Add one more sample with its own settings")
                         : tr("No more than %1 variants can be compared at once").arg(ComparisonSession::maxVariants));
    notice_->setVisible(session_.notice().has_value());
    if (const auto& notice = session_.notice())
        notice_->set("checkmark.circle.fill", LabelTier::secondary, qs(*notice), LabelTier::secondary);

    failure_->setVisible(state.kind == SetupStateKind::failed);
    // The text and colour are set only for a failure; in other states the label is hidden and its
    // old text does no harm.
    if (state.kind == SetupStateKind::failed) {
        failure_->setText(qs(state.text));
        QPalette p = failure_->palette();
        p.setColor(QPalette::WindowText, Brand::color(SystemColor::red, palette()));
        failure_->setPalette(p);
    }
    refreshAction();
}

// Works in two steps: make the list of row widgets match the variants by id, then hand each row
// its current facts. Editing a variant changes no id, so its row survives and the user's work in
// it is not interrupted.
void ComparisonSetupScreen::refreshRows() {
    const auto& variants = session_.variants();
    bool sameList = rows_.size() == qsizetype(variants.size());
    // Ids are compared position by position, so the same variants in another order also lead to
    // new rows.
    for (qsizetype i = 0; sameList && i < rows_.size(); ++i) sameList = rows_[i]->facts().variant.id == variants[i].id;
    if (!sameList) {
        // Later: the row whose button removed a variant is still in its click handler.
        for (auto* row : rows_) {
            rowsBox_->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        for (std::size_t i = 0; i < variants.size(); ++i) {
            auto* row = new VariantRow(this);
            // The handlers hold a copy of the id instead of a position, since positions shift when
            // a variant is removed. An edit whose id is no longer in the list changes nothing.
            const std::string id = variants[i].id;
            connect(row, &VariantRow::edited, this, [this, id](ComparisonVariant edited) {
                const auto& list = session_.variants();
                for (std::size_t at = 0; at < list.size(); ++at)
                    if (list[at].id == id) session_.setVariant(at, std::move(edited));
            });
            connect(row, &VariantRow::removeRequested, this, [this, id] { session_.removeVariant(id); });
            connect(row, &VariantRow::enqueueRequested, this, [this, row] {
                // The variant is read from the row at the click, so the queue gets the settings
                // from the latest refresh and not those from when the row was made.
                const auto& variant = row->facts().variant;
                session_.enqueue(session_.profileOf(variant), variant.title());
            });
            rowsBox_->addWidget(row);
            rows_.push_back(row);
        }
    }
    // Runs on every refresh, for kept and new rows alike, and relies on rows_ and the variants
    // having the same length and order by now. Positions are shown from 1. Once samplesNeeded() is
    // down to 1, no row can be removed.
    for (std::size_t i = 0; i < variants.size(); ++i)
        rows_[qsizetype(i)]->set({
            .index = int(i) + 1,
            .variant = variants[i],
            .sourceShortSide = session_.sourceShortSide(),
            .sourceFrameRate = session_.sourceFrameRate(),
            .plannedEncoder = variants[i].isOriginal ? QString() : qs(session_.plannedEncoder(variants[i])),
            .canRemove = session_.samplesNeeded() > 1,
            .canEnqueue = session_.canQueue(),
        });
}

void ComparisonSetupScreen::refreshAction() {
    // The prominent look: the accent behind the title.
    QPalette prominent = palette();
    prominent.setColor(QPalette::Button, Brand::prominentFill(palette()));
    prominent.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    action_->setPalette(prominent);
    // Set before the branches below, because the button's click handler passes this flag to
    // encode().
    needsDownload_ = session_.comparison().state().kind == SetupStateKind::needsDownload;
    downloadText_->setVisible(needsDownload_);
    QPalette p = downloadText_->palette();
    p.setColor(QPalette::WindowText, labelColor(palette(), LabelTier::secondary));
    downloadText_->setPalette(p);
    const QString returnKey = QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText);
    if (needsDownload_) {
        // The doubled ampersand shows as one; a single one would be taken as a keyboard mnemonic.
        action_->setText(tr("Download && Encode"));
        action_->setEnabled(true);
        action_->setToolTip({});
        return;
    }
    // The title follows the samples still to encode, the enabled state those needed at all. With
    // two needed and none left to encode the button reads Compare and works; one left gives Encode
    // Sample, three give Encode 3 Samples.
    int n = session_.samplesToEncode();
    action_->setText(n == 0 ? tr("Compare") : n == 1 ? tr("Encode Sample") : tr("Encode %1 Samples").arg(n));
    bool any = session_.samplesNeeded() > 0;
    action_->setEnabled(any);
    action_->setToolTip(any ? tr("Encode the sample and show it next to the original (%1)").arg(returnKey)
                            : tr("Add a variant to compare with the original"));
}

bool ComparisonSetupScreen::triggerDefaultAction() {
    // The face is checked as well as the button, because the button can remain enabled while the
    // progress face covers it.
    if (faces_->currentIndex() != 1 || !action_->isEnabled()) return false;
    // Goes through the button, so the key and the mouse run the same handler.
    action_->click();
    return true;
}

} // namespace shrinkwell
