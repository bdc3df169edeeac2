#include "ui/inspector/MediaInspector.h"

#include "ui/base/WindowRegistry.h"
#include "appmodel/inspector/InspectorSelection.h"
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

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace shrinkwell {

MediaInspector::MediaInspector(InspectorEnvironment env, QWidget* parent) : QWidget(parent), env_(std::move(env)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AppModel& m = *env_.model;
    auto again = [this] { scheduleRebuild(); };
    connections_.push_back(m.settings().changed.connect([again](std::string_view) { again(); }));
    connections_.push_back(m.estimates().estimatesChanged.connect(again));
    connections_.push_back(m.estimates().statesChanged.connect(again));
    connections_.push_back(m.estimates().saveErrorChanged.connect(again));
    auto measured = [this] {
        ++env_.photoEstimatesRevision;
        scheduleRebuild();
    };
    connections_.push_back(m.photoEstimates().exactChanged.connect(measured));
    connections_.push_back(m.photoEstimates().ratiosChanged.connect(measured));
    connections_.push_back(m.photoEstimates().activityChanged.connect(again));
    connections_.push_back(m.queue().jobsChanged.connect([again](const JobListChange&) { again(); }));
    connections_.push_back(m.enqueuer().videoQualitiesChanged.connect(again));
    connections_.push_back(m.enqueuer().processedIdentifiersChanged.connect(again));
    connections_.push_back(m.toolchainChanged.connect(again));
    connections_.push_back(m.prober().stateChanged.connect(again));
    rebuildNow();
}

MediaInspector::~MediaInspector() = default;

void MediaInspector::show(std::vector<MediaItem> items, bool isLoading, bool showsPhotos) {
    items_ = std::move(items);
    isLoading_ = isLoading;
    showsPhotos_ = showsPhotos;
    scheduleRebuild();
}

void MediaInspector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    auto next = InspectorDensity::forColumn(width(), height());
    bool levelChanged = next.level != density_.level || next.gridColumns() != density_.gridColumns();
    density_ = next;
    if (levelChanged) scheduleRebuild();
}

void MediaInspector::scheduleRebuild() {
    // Many model signals arrive together; one rebuild after them is enough.
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending_) rebuildNow();
    });
}

void MediaInspector::rebuildNow() {
    rebuildPending_ = false;
    int scrolled = 0;
    if (auto* scroll = content_ ? content_->findChild<QScrollArea*>() : nullptr) scrolled = scroll->verticalScrollBar()->value();
    QWidget* next = nullptr;
    switch (InspectorSelection::content(items_, isLoading_)) {
    case InspectorSelection::Content::loading: {
        next = new QWidget;
        auto* box = new QHBoxLayout(next);
        box->addStretch(1);
        box->addWidget(new Spinner);
        box->addWidget(new QLabel(tr("Loading\u2026")));
        box->addStretch(1);
        break;
    }
    case InspectorSelection::Content::empty:
        next = emptyState(*env_.model, showsPhotos_);
        break;
    case InspectorSelection::Content::photos:
        next = new PhotoInspector(env_, items_);
        break;
    case InspectorSelection::Content::videos:
        next = videoInspector();
        break;
    }
    if (content_) {
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content_ = next;
    layout()->addWidget(content_);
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
    footer->addFullWidth(AddToQueueButton::forItems(model, {}, showsPhotos));
    layout->addWidget(footer);
    return column;
}

QWidget* MediaInspector::videoInspector() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* sections = new QWidget;
    auto* stack = new QVBoxLayout(sections);
    const bool compact = density_.level == InspectorDensity::Level::compact;
    const int side = compact ? 10 : 14;
    stack->setContentsMargins(side, 6, side, 6);
    stack->setSpacing(0);
    const bool single = items_.size() == 1;
    if (single)
        stack->addWidget(new PreviewSection(env_, items_[0], density_));
    else
        stack->addWidget(new MultiSelectionSection(env_, items_, density_));
    stack->addWidget(new InspectorDivider);
    stack->addWidget(qualityBlock());
    stack->addWidget(new EstimateSection(env_, items_, density_));
    stack->addWidget(new InspectorDivider);
    stack->addWidget(new EncodingSettingsSection(env_, items_, density_));
    stack->addWidget(new InspectorDivider);
    if (single) {
        stack->addWidget(new InfoSection(env_, items_[0], density_));
        stack->addWidget(new InspectorDivider);
    }
    stack->addWidget(new OutputSection(env_, items_, density_));
    if (single) {
        stack->addWidget(new InspectorDivider);
        stack->addWidget(new OriginalArchiveSection(env_, items_[0], density_));
    }
    stack->addStretch(1);
    scroll->setWidget(sections);
    layout->addWidget(scroll, 1);
    auto* bar = new InspectorFooter;
    bar->addFullWidth(footer());
    layout->addWidget(bar);
    return column;
}

QWidget* MediaInspector::qualityBlock() {
    AppModel& model = *env_.model;
    auto shared = InspectorSelection::selectedQuality(
        items_, [&model](const MediaSource& source) { return model.videoQuality(source); });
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
        group->addButton(button, int(level));
        row->addWidget(button);
    }
    connect(group, &QButtonGroup::idClicked, block, [this, group](int id) {
        for (auto* b : group->buttons()) b->setChecked(group->id(b) == id);
        env_.model->selectVideoQuality(QualityLevel(id), items_);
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
    if (items_.size() == 1) {
        auto* compare = new QPushButton(Symbols::icon("rectangle.split.2x1", palette(), LabelTier::primary),
                                        tr("Compare with Original\u2026"));
        compare->setMinimumHeight(30);
        bool missingTools = model.toolchainError().has_value();
        compare->setEnabled(!missingTools && env_.windows);
        compare->setToolTip(missingTools ? tr("Not available: the encoding tools are missing")
                                         : tr("Encode a short sample with these settings and compare it with the original"));
        connect(compare, &QPushButton::clicked, this, [this] {
            if (env_.windows && !items_.empty())
                env_.windows->comparisons.open({items_[0].source, env_.model->videoProfile(items_[0])});
        });
        column->addWidget(compare);
    }
    column->addWidget(AddToQueueButton::forItems(model, items_, false));
    column->addWidget(DeleteOriginalButton::forItems(model, items_));
    return buttons;
}

} // namespace shrinkwell
