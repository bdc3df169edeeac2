/*
 * Shows the column for the current selection and keeps it current as the model, the viewer and the
 * column's size change. The column is made of parts, each with a maker function and a mask of what
 * it reads. A signal calls changed() with a mask, which marks matching parts stale and schedules
 * one pass of updateNow(); that pass replaces stale parts, or rebuilds the whole column when
 * rebuildPending_ is set. Widgets the user is working in are left alone and tried again later. The
 * exception is the closing of the viewer, where followViewer() replaces parts at once.
 */
#include "ui/inspector/MediaInspector.h"

#include "ui/base/ViewerModel.h"
#include "ui/base/WindowRegistry.h"
#include "appmodel/jobs/JobsModel.h"
#include "appmodel/preview/PreviewController.h"
#include "appmodel/inspector/InspectorSelection.h"
#include "appmodel/PhotoEstimates.h"
#include "appmodel/VideoEstimates.h"
#include "ui/browser/AddToQueueButton.h"
#include "ui/browser/DeleteOriginalButton.h"
#include "ui/inspector/EncodingSettingsSection.h"
#include "ui/inspector/EstimateSection.h"
#include "ui/inspector/InfoSection.h"
#include "ui/inspector/InkLabel.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/OriginalArchiveSection.h"
#include "ui/inspector/OutputSection.h"
#include "ui/inspector/PhotoInspector.h"
#include "ui/inspector/PreviewSection.h"
#include "ui/kit/SegmentButton.h"
#include "ui/kit/InspectorScaffold.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/ColumnScrollArea.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace shrinkwell {

MediaInspector::MediaInspector(InspectorEnvironment env, QWidget* parent) : QWidget(parent), env_(std::move(env)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    // While something is in use, updateNow() starts this again after each failed try, so waiting
    // changes are tried about every 150 ms until they get through.
    retry_->setInterval(150);
    connect(retry_, &QTimer::timeout, this, &MediaInspector::updateNow);
    // Mouse events go to the child widget under the pointer, so the filter sits on the application
    // to see presses anywhere in the column.
    qApp->installEventFilter(this);
    // A field that lets go of the focus may now be remade.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (retry_->isActive()) scheduleUpdate();
    });
    AppModel& m = *env_.model;
    // Turns a mask into a callback, so each signal below only has to name what it affects.
    auto on = [this](unsigned reads) { return [this, reads] { changed(reads); }; };
    connections_.push_back(m.settings().changed.connect([this](std::string_view) { changed(readsSettings); }));
    for (Connection& c : VideoEstimates(m).onChange(on(readsEstimates))) connections_.push_back(std::move(c));
    connections_.push_back(VideoEstimates(m).onSaveErrorChange(on(readsEstimates)));
    auto measured = [this] {
        // The revision goes up before the parts are marked, so a PhotoInspector made afterwards
        // receives the new number through env_.
        ++env_.photoEstimatesRevision;
        changed(readsPhotoEstimates);
    };
    for (Connection& c : PhotoEstimates(m).onChange(measured)) connections_.push_back(std::move(c));
    connections_.push_back(PhotoEstimates(m).onActivityChange(on(readsPhotoEstimates)));
    connections_.push_back(m.jobs().jobsChanged.connect([this](const JobListChange& change) {
        // A running job's progress changes nothing shown here; its buttons follow the queue themselves.
        if (!change.inserted.empty() || !change.removed.empty() || !change.updated.empty()) changed(readsJobs);
    }));
    connections_.push_back(m.enqueuer().videoQualitiesChanged.connect(on(readsQualities)));
    connections_.push_back(m.enqueuer().processedIdentifiersChanged.connect(on(readsProcessed)));
    connections_.push_back(m.toolchainChanged.connect(on(readsToolchain)));
    connections_.push_back(m.prober().stateChanged.connect(on(readsProber)));
    if (env_.viewer) {
        connect(env_.viewer, &ViewerModel::openChanged, this, &MediaInspector::followViewer);
        // No parts exist yet, so this call only subscribes to a preview that is already there.
        followViewer();
    }
    // Built directly rather than scheduled, so the column has content as soon as the constructor
    // returns.
    rebuildNow();
}

MediaInspector::~MediaInspector() { qApp->removeEventFilter(this); }

void MediaInspector::show(std::vector<MediaItem> items, Loading loading, SelectionList list) {
    const bool isLoading = loading == Loading::yes;
    const bool showsPhotos = list == SelectionList::photos;
    // Items match by source and in order, so the same files in another order count as a new
    // selection. The four-iterator form of equal also returns false when the lengths differ.
    auto sameItems = [&] {
        return std::equal(items.begin(), items.end(), items_.begin(), items_.end(),
                          [](const MediaItem& a, const MediaItem& b) { return a.source == b.source; });
    };
    // Has to be worked out before the members below are overwritten and items is moved from.
    const bool sameSelection = isLoading == isLoading_ && showsPhotos == showsPhotos_ && sameItems();
    items_ = std::move(items);
    isLoading_ = isLoading;
    showsPhotos_ = showsPhotos;
    // A file found unreadable loses its sections, so that change rebuilds the column too.
    if (sameSelection && offersCopies() == offersCopies_) {
        changed(readsItems); // the same items with new facts
        return;
    }
    rebuildPending_ = true;
    scheduleUpdate();
}

void MediaInspector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    auto next = InspectorDensity::forColumn(width(), height());
    // A resize that changes neither the level nor the number of grid columns only stores the new
    // density; parts remade later pick it up. This spares a rebuild for each step of a drag.
    bool levelChanged = next.level != density_.level || next.gridColumns() != density_.gridColumns();
    density_ = next;
    if (levelChanged) {
        rebuildPending_ = true;
        scheduleUpdate();
    }
}

void MediaInspector::changed(unsigned reads) {
    // An item found compressed earlier, or queued again, gains or loses the sections of a copy.
    if ((reads & (readsProcessed | readsJobs)) && !rebuildPending_ && offersCopies() != offersCopies_) {
        rebuildPending_ = true;
        scheduleUpdate();
        return;
    }
    bool any = false;
    // One shared bit is enough: a change of readsQualities marks the quality block, the estimate,
    // the encoding settings and the footer, and leaves the output section as it is.
    for (Part& part : parts_)
        if (part.reads & reads) any = part.stale = true;
    if (any) scheduleUpdate();
}

void MediaInspector::scheduleUpdate() {
    // Many model signals arrive together; one pass after them is enough.
    if (updatePending_) return;
    // Cleared at the start of updateNow() and in rebuildNow(); until then further requests join
    // the pass already queued.
    updatePending_ = true;
    // A zero timer fires once control is back in the event loop, after the signals now being
    // delivered.
    QTimer::singleShot(0, this, &MediaInspector::updateNow);
}

void MediaInspector::followViewer() {
    // Dropped before a closing viewer lets go of its preview.
    viewerWatches_.clear();
    if (PreviewController* preview = env_.viewerPreview()) {
        viewerWatches_.push_back(preview->session().currentChanged.connect([this] { changed(readsViewer); }));
        viewerWatches_.push_back(preview->resultChanged.connect([this] { changed(readsViewer); }));
    }
    // With the viewer open the parts can wait for the normal pass, which respects widgets in use.
    if (env_.isViewerOpen()) {
        changed(readsViewer);
        return;
    }
    // What showed the closed viewer's lists and buttons goes at once, in use or not: they read a
    // preview that is about to go.
    for (Part& part : parts_)
        if (part.reads & readsViewer) replace(part);
}

// A part is in use when the active popup, a focused text field or the widget under a held mouse
// button lies inside it. Focus on other widgets, such as a plain button, does not count, otherwise
// a part would stay outdated for as long as its button kept the focus.
bool MediaInspector::isInUse(const QWidget* part) const {
    auto inside = [part](const QWidget* widget) {
        // The climb through parents starts at the widget itself, so the part counts as inside
        // itself, and a null widget gives false.
        for (; widget; widget = widget->parentWidget())
            if (widget == part) return true;
        return false;
    };
    if (inside(QApplication::activePopupWidget())) return true;
    const QWidget* focus = QApplication::focusWidget();
    if (inside(focus)) {
        auto* box = qobject_cast<const QComboBox*>(focus);
        if (qobject_cast<const QAbstractSpinBox*>(focus) || qobject_cast<const QLineEdit*>(focus) ||
            qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus) ||
            (box && box->isEditable()))
            return true;
    }
    return inside(held_);
}

bool MediaInspector::eventFilter(QObject* watched, QEvent* event) {
    // The widget a mouse button went down on, until the buttons are up again: its press is not
    // taken away before the release.
    if (event->type() == QEvent::MouseButtonPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only presses within this inspector are remembered. The application filter also sees
        // objects that are not widgets, which the cast turns into null.
        if (widget && isAncestorOf(widget)) held_ = widget;
    } else if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
        held_ = nullptr;
        // The filter runs before the widget gets the release, so the update is scheduled and not
        // run here; the widget can finish its click first.
        if (retry_->isActive()) scheduleUpdate();
    }
    return QWidget::eventFilter(watched, event);
}

void MediaInspector::updateNow() {
    // Reset first, so a change that arrives during this pass can schedule another.
    updatePending_ = false;
    if (rebuildPending_) {
        // A rebuild replaces everything, so use of a single part holds all of it back.
        // rebuildPending_ stays set, and the retry comes back to this branch.
        if (content_ && isInUse(content_)) {
            retry_->start();
            return;
        }
        rebuildNow();
        return;
    }
    bool waiting = false;
    // Parts are judged one by one: the free ones are replaced now, while one in use stays stale
    // for the retry.
    for (Part& part : parts_) {
        if (!part.stale) continue;
        if (isInUse(part.widget)) waiting = true;
        else replace(part);
    }
    if (waiting) retry_->start();
}

void MediaInspector::replace(Part& part) {
    part.stale = false;
    QWidget* old = part.widget;
    auto* oldScroll = old->findChild<QScrollArea*>();
    const int scrolled = oldScroll ? oldScroll->verticalScrollBar()->value() : 0;
    part.widget = part.make();
    // The new widget takes the old one's place in the layout, so the order of the sections is
    // kept.
    part.layout->replaceWidget(old, part.widget);
    // For the empty and photo states the whole content is a single part, so content_ has to follow
    // the replacement.
    if (content_ == old) content_ = part.widget;
    old->hide();
    // Deletion waits for the event loop, because the call may come from a signal that the old
    // widget is still taking part in.
    old->deleteLater();
    if (auto* scroll = part.widget->findChild<QScrollArea*>()) {
        // The content gets its size before the offset is set; otherwise the scroll bar's range
        // could still be too short and setValue() would clamp the offset. Content that has become
        // shorter ends at its last position.
        scroll->widget()->adjustSize();
        scroll->verticalScrollBar()->setValue(scrolled);
    }
}

// Makes the widget, appends it to the layout and records how to make it again. A maker must not
// call addPart() itself, since updateNow() and followViewer() walk parts_ while makers run and
// growth could move the entries.
QWidget* MediaInspector::addPart(QBoxLayout* layout, unsigned reads, std::function<QWidget*()> make) {
    QWidget* widget = make();
    layout->addWidget(widget);
    parts_.push_back({layout, widget, reads, std::move(make)});
    return widget;
}

void MediaInspector::rebuildNow() {
    rebuildPending_ = false;
    updatePending_ = false;
    // Everything pending is covered by the rebuild. A zero timer already queued may still fire,
    // but then finds no stale part and changes nothing.
    retry_->stop();
    int scrolled = 0;
    if (auto* scroll = content_ ? content_->findChild<QScrollArea*>() : nullptr) scrolled = scroll->verticalScrollBar()->value();
    // The parts point to widgets and layouts inside the old content, so they are dropped before it
    // goes.
    parts_.clear();
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        content_->deleteLater();
        content_ = nullptr;
    }
    auto* column = qobject_cast<QBoxLayout*>(layout());
    switch (InspectorSelection::content(items_, isLoading_)) {
    // This state registers no part, so changed() finds nothing to mark stale in it.
    case InspectorSelection::Content::loading: {
        content_ = new QWidget;
        auto* box = new QHBoxLayout(content_);
        box->addStretch(1);
        box->addWidget(new Spinner);
        box->addWidget(new QLabel(tr("Loading\u2026")));
        box->addStretch(1);
        column->addWidget(content_);
        break;
    }
    case InspectorSelection::Content::empty:
        content_ = addPart(column, readsSettings | readsToolchain | readsProcessed,
                           [this] { return emptyState(*env_.model, showsPhotos_); });
        break;
    case InspectorSelection::Content::photos:
        content_ = addPart(column,
                           readsItems | readsSettings | readsPhotoEstimates | readsJobs | readsProcessed | readsViewer,
                           [this] { return new PhotoInspector(env_, items_); });
        break;
    case InspectorSelection::Content::videos:
        // The outer column is not a part; videoInspector() registers the sections inside it, so
        // they can be replaced separately.
        content_ = videoInspector();
        column->addWidget(content_);
        break;
    }
    // The old offset is applied to the new column even when the selection has changed, so moving
    // from one video to the next keeps the reader's place.
    if (auto* scroll = content_->findChild<QScrollArea*>()) {
        scroll->widget()->adjustSize();
        scroll->verticalScrollBar()->setValue(scrolled);
    }
}

QWidget* MediaInspector::emptyState(AppModel& model, bool showsPhotos) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* middle = new QWidget;
    auto* centre = new QVBoxLayout(middle);
    centre->setSpacing(8);
    centre->addStretch(1);
    auto* symbol = new QLabel;
    symbol->setPixmap(Symbols::icon(showsPhotos ? "photo" : "film", middle->palette(), LabelTier::secondary).pixmap(40, 40));
    symbol->setAlignment(Qt::AlignCenter);
    centre->addWidget(symbol);
    auto* title = new InkLabel(tr("No Selection"), LabelTier::primary, Typography::font(TextStyle::title3, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    centre->addWidget(title);
    auto* description = new InkLabel(qs(InspectorSelection::emptyDescription(showsPhotos)), LabelTier::secondary,
                                     Typography::font(TextStyle::body));
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    centre->addWidget(description);
    centre->addStretch(1);
    middle->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(middle, 1);
    auto* footer = new InspectorFooter;
    const auto list = showsPhotos ? SelectionList::photos : SelectionList::videos;
    // There are no items to tell the kind from, so the list says whether photos or videos are
    // meant.
    footer->addFullWidth(AddToQueueButton::forItems(model, {}, list));
    layout->addWidget(footer);
    return column;
}

// Builds the scrolling sections and, outside the scroll area, a footer that stays visible. One
// item gets the preview and info sections, several share a summary section, and the sections about
// a copy appear only when copies are offered. The makers read items_ and density_ when they run,
// so a remade section shows the present values.
QWidget* MediaInspector::videoInspector() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new ColumnScrollArea;
    auto* sections = new QWidget;
    auto* stack = new QVBoxLayout(sections);
    const bool compact = density_.level == InspectorDensity::Level::compact;
    const int side = compact ? 10 : 14;
    stack->setContentsMargins(side, 6, side, 6);
    stack->setSpacing(0);
    const bool single = items_.size() == 1;
    // Records what this column was built for; show() and changed() compare a fresh answer with it
    // to decide whether the set of sections has to change.
    const bool copies = offersCopies_ = offersCopies();
    if (single)
        addPart(stack, readsItems | readsViewer, [this] { return new PreviewSection(env_, items_[0], density_); });
    else
        addPart(stack, readsItems | readsSettings | readsQualities | readsPhotoEstimates,
                [this] { return new MultiSelectionSection(env_, items_, density_); });
    stack->addWidget(new InspectorDivider);
    if (copies)
        addPart(stack, readsItems | readsSettings | readsQualities | readsViewer, [this] { return qualityBlock(); });
    addPart(stack, readsItems | readsSettings | readsQualities | readsEstimates | readsToolchain,
            [this] { return new EstimateSection(env_, items_, density_); });
    // The divider is added outside the part, so replacing the section leaves the line in place.
    auto below = [this, stack](unsigned reads, std::function<QWidget*()> make) {
        stack->addWidget(new InspectorDivider);
        addPart(stack, reads, std::move(make));
    };
    if (copies)
        below(readsItems | readsSettings | readsQualities | readsToolchain,
              [this] { return new EncodingSettingsSection(env_, items_, density_); });
    if (single)
        below(readsItems | readsProber | readsJobs | readsProcessed, [this] { return new InfoSection(env_, items_[0], density_); });
    if (copies) below(readsItems | readsSettings, [this] { return new OutputSection(env_, items_, density_); });
    // It follows the settings itself and keeps the example it read.
    if (single && copies) below(readsItems, [this] { return new OriginalArchiveSection(env_, items_[0], density_); });
    stack->addStretch(1);
    scroll->setWidget(sections);
    layout->addWidget(scroll, 1);
    auto* bar = new InspectorFooter;
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    // The footer is a part of its own, and its layout gets a parent widget only below: setLayout()
    // then adopts the button already in it.
    addPart(buttons, readsItems | readsSettings | readsQualities | readsToolchain | readsViewer,
            [this] { return footer(); });
    auto* holder = new QWidget;
    holder->setLayout(buttons);
    bar->addFullWidth(holder);
    layout->addWidget(bar);
    return column;
}

bool MediaInspector::offersCopies() const {
    // Asked anew on each call, because the reasons can change while the items stay the same.
    const MediaRowContext context = env_.model->rowContext();
    return InspectorSelection::offersCopies(items_, [&context](const MediaItem& item) { return context.notCompressedReason(item); });
}

QWidget* MediaInspector::qualityBlock() {
    // The viewer shows this very video: the inspector offers the viewer's own list.
    if (env_.viewerShows(items_))
        if (QWidget* list = env_.viewerQualityList(tr("Video Quality"))) return list;
    AppModel& model = *env_.model;
    // Reads the chosen quality of each selected video to find a shared one; when they differ, no
    // level matches and no segment below is checked.
    auto shared = InspectorSelection::selectedQuality(
        items_, [&model](const MediaSource& source) { return model.enqueuer().videoQuality(source); });
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(8);
    column->addWidget(new InkLabel(qs(InspectorSelection::qualityHeadline(shared)), LabelTier::primary,
                                   Typography::font(TextStyle::headline, QFont::DemiBold)));
    auto* segments = new QWidget;
    segments->setObjectName("videoQuality");
    segments->setAccessibleName(tr("Video Quality"));
    segments->setToolTip(tr("Quality for the selected videos. With Resolution set to Automatic, Low and Medium make "
                            "copies up to 1080p and High keeps the source resolution. Each queued job keeps its own "
                            "settings."));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* group = new QButtonGroup(segments);
    group->setExclusive(false); // "Mixed" selects no segment
    for (auto [level, title] : {std::pair{QualityLevel::low, tr("Low")}, std::pair{QualityLevel::standard, tr("Medium")},
                                std::pair{QualityLevel::high, tr("High")}}) {
        auto* button = new SegmentButton(title);
        button->setChecked(shared == level);
        // The button's id is the level's number, which the click handler casts back to a
        // QualityLevel.
        group->addButton(button, int(level));
        row->addWidget(button);
    }
    connect(group, &QButtonGroup::idClicked, block, [this, group](int id) {
        // As the group is not exclusive, the handler keeps the single choice itself. It also
        // checks the clicked segment again if it was already on and the click switched it off.
        for (auto* b : group->buttons()) b->setChecked(group->id(b) == id);
        env_.model->enqueuer().selectVideoQuality(QualityLevel(id), items_);
    });
    column->addWidget(segments);
    return block;
}

QWidget* MediaInspector::footer() {
    auto* buttons = new QWidget;
    auto* column = new QVBoxLayout(buttons);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    AppModel& model = *env_.model;
    // A sample of a file that cannot be read, or of one never compressed again, shows nothing to
    // compare: the viewer leaves the button out for the same reason.
    if (items_.size() == 1 && !model.rowContext().notCompressedReason(items_[0])) {
        auto* compare = new QPushButton(Symbols::icon("rectangle.split.2x1", palette(), LabelTier::primary),
                                        tr("Compare with Original\u2026"));
        compare->setMinimumHeight(30);
        bool missingTools = model.toolchainError().has_value();
        // The button stays visible but disabled when the tools are missing or there is no window
        // registry to open the comparison in.
        compare->setEnabled(!missingTools && env_.windows);
        compare->setToolTip(missingTools ? tr("Not available: the encoding tools are missing")
                                         : tr("Encode a short sample with these settings and compare it with the original"));
        connect(compare, &QPushButton::clicked, this, [this] {
            // The items and the profile are read at the click, not when the button was made, so
            // the comparison uses the settings of that moment; the selection may be empty by then.
            if (env_.windows && !items_.empty())
                env_.windows->comparisons.open({items_[0].source, env_.model->enqueuer().videoProfile(items_[0])});
        });
        column->addWidget(compare);
    }
    column->addWidget(AddToQueueButton::forItems(model, items_, SelectionList::videos));
    // The delete button is left out while the viewer is open. The footer reads readsViewer, so
    // followViewer() remakes it when the viewer closes and the button returns.
    if (!env_.isViewerOpen()) column->addWidget(DeleteOriginalButton::forItems(model, items_));
    return buttons;
}

} // namespace shrinkwell
