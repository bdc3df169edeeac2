/*
 * Builds the inspector column for selected photos: scrolling content above a footer of actions.
 * One photo gets its picture, facts, verdict or saving, and detail sections; other selections get
 * a summary. Whether the in-window viewer shows the selection is settled once at construction and
 * decides which parts are left to the viewer: the picture, the result, the quality choice and the
 * queue button. The class reads the model and settings while it builds and subscribes to nothing
 * itself, so a later change appears when the widget is made anew.
 */
#include "ui/inspector/PhotoInspector.h"

#include "appmodel/PhotoEstimates.h"
#include "appmodel/inspector/InspectorSelection.h"
#include "appmodel/inspector/PhotoInspectorTexts.h"
#include "appmodel/inspector/PhotoMeasure.h"
#include "appmodel/preview/PreviewController.h"
#include "model/settings/OriginalsHandling.h"
#include "ui/base/WindowRegistry.h"
#include "ui/browser/AddToQueueButton.h"
#include "ui/browser/DeleteOriginalButton.h"
#include "ui/inspector/InkLabel.h"
#include "ui/inspector/InspectorCard.h"
#include "ui/inspector/InspectorRow.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/OriginalArchiveSection.h"
#include "ui/inspector/PhotoDetailsRows.h"
#include "ui/inspector/PhotoSelectionSummary.h"
#include "ui/inspector/PhotoTagBadge.h"
#include "ui/inspector/PreviewPhotoQueueButton.h"
#include "ui/inspector/RAWPairCard.h"
#include "ui/kit/SegmentButton.h"
#include "ui/kit/InfoButton.h"
#include "ui/kit/InspectorPreview.h"
#include "ui/kit/InspectorScaffold.h"
#include "ui/kit/QtText.h"
#include "ui/kit/ResultCard.h"
#include "ui/kit/SettingsTabButton.h"
#include "ui/kit/SymbolLabel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace shrinkwell {

namespace {

// Why a photo is kept as it is, or never compressed again, with each settings tab it mentions as a link.
QWidget* keptAsIsCard(const std::string& reason, const QString& heading = QObject::tr("Kept as Is")) {
    auto* card = new InspectorCard;
    auto* title = new SymbolLabel;
    title->set("minus.circle", LabelTier::secondary, heading, LabelTier::secondary);
    title->setFont(Typography::font(TextStyle::subheadline, QFont::DemiBold));
    card->column()->addWidget(title);
    card->column()->addWidget(new ExplainedText(qs(reason)));
    return card;
}

} // namespace

// `viewerShows_` is computed from the member, since the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so `items_` has to stay declared
// before it.
PhotoInspector::PhotoInspector(const InspectorEnvironment& env, std::vector<MediaItem> items, QWidget* parent)
    : QWidget(parent), env_(env), items_(std::move(items)), viewerShows_(env_.viewerShows(items_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new InspectorScaffold;
    layout->addWidget(scaffold);
    // A single item without photo facts goes to the summary too, because single() needs the photo.
    if (items_.size() == 1 && items_[0].photo)
        scaffold->addContent(single(items_[0], *items_[0].photo));
    else
        scaffold->addContent(new PhotoSelectionSummary(env_, items_));
    AppModel& model = *env_.model;
    const MediaRowContext context = model.rowContext();
    // The viewer's list may be null even while the viewer shows these items. The column then falls
    // back to its own quality buttons, provided some item can still get a copy, so the two are
    // never shown together.
    QWidget* viewerList = viewerShows_ ? env_.viewerQualityList(tr("Photo Quality")) : nullptr;
    if (viewerList) scaffold->addContent(viewerList);
    else if (InspectorSelection::offersCopies(items_, [&context](const MediaItem& item) { return context.notCompressedReason(item); }))
        scaffold->addContent(quality());

    // Both conditions are needed: the viewer must show this selection, and it must have a preview
    // whose session the button can queue from. Otherwise the ordinary button queues the items
    // themselves.
    PreviewController* viewer = env_.viewerPreview();
    if (viewerShows_ && viewer)
        scaffold->footer()->addFullWidth(new PreviewPhotoQueueButton(viewer->session()));
    else
        scaffold->footer()->addFullWidth(AddToQueueButton::forItems(model, items_, SelectionList::photos));
    // This asks whether a viewer is open at all, not whether it shows this selection, so deleting
    // is withheld in either case.
    if (!env_.isViewerOpen()) scaffold->footer()->addFullWidth(DeleteOriginalButton::forItems(model, items_));
    measure_ = new QPushButton(tr("Measure Exactly"));
    measure_->setMinimumHeight(30);
    // For several photos one compressible photo is enough. A single photo must also pass the test
    // below.
    bool any = !model.photoList().compressiblePhotos(items_).empty();
    // A copy, an original compressed earlier, or a photo a job kept as it is, is never queued again:
    // there is nothing to measure.
    if (items_.size() == 1 && (context.notCompressedReason(items_[0]) || model.enqueuer().isSettledPhoto(items_[0])))
        any = false;
    // A running measurement disables the button but does not alter `any`, so the tooltip still
    // explains the selection and not the wait.
    measure_->setEnabled(any && !PhotoEstimates(model).isMeasuring());
    measure_->setToolTip(qs(PhotoInspectorTexts::measureHelp(any)));
    connect(measure_, &QPushButton::clicked, this, &PhotoInspector::measureExactly);
    scaffold->footer()->addFullWidth(measure_);
}

// Runs from the footer button and from the result card's action. The viewer is looked up at the
// click and not when the column was built, so a quality changed in between is the one measured.
void PhotoInspector::measureExactly() {
    // While the viewer is open, its session's quality is the one a queued copy would get.
    std::optional<PhotoQuality> viewerQuality;
    if (PreviewController* viewer = env_.viewerPreview()) viewerQuality = viewer->session().photoQuality();
    PhotoMeasure::of(*env_.model, items_, viewerQuality).start(*env_.model);
}

// Builds the column for one photo. Both references point into `items_` and are used only while
// building; whatever runs later captures its own copy of what it needs.
QWidget* PhotoInspector::single(const MediaItem& item, const PhotoCandidate& photo) {
    auto& settings = env_.settings();
    auto* column = new QWidget;
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    // While the in-window viewer shows this photo, its stage is the picture and its list the result.
    if (!viewerShows_) {
        auto* picture = new InspectorPreview(env_.thumbnails);
        picture->setSymbol("photo");
        picture->setPictureHeight(200);
        picture->setSource(item.source);
        // Captures a copy of the environment; its callback may be empty, and calling an empty
        // std::function would throw.
        connect(picture, &InspectorPreview::previewSelection, this, [env = env_] {
            if (env.previewSelection) env.previewSelection();
        });
        // The windows pointer may be null, in which case the request to open a window is dropped.
        connect(picture, &InspectorPreview::openWindow, this, [windows = env_.windows](const MediaSource& source) {
            if (windows) windows->previews.open(source);
        });
        stack->addWidget(picture);
    }

    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* name = new InkLabel(qs(PhotoInspectorTexts::name(item)), LabelTier::primary,
                              Typography::font(TextStyle::headline, QFont::DemiBold));
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(name);
    auto* facts = new InkLabel(qs(PhotoInspectorTexts::factsLine(photo)), LabelTier::secondary,
                               Typography::font(TextStyle::body));
    facts->useFigures();
    names->addWidget(facts);
    stack->addLayout(names);

    // The include settings for PNG and RAW affect which tags a photo gets, and the same two are
    // passed to the eligibility test below, so badges and verdict rest on the same choices.
    auto tags = photo.tags(settings.includePNG(), settings.includeRAW());
    if (!tags.empty()) {
        auto* badges = new QHBoxLayout;
        badges->setSpacing(6);
        const auto originals = OriginalsHandling::of(settings);
        for (auto tag : tags) badges->addWidget(new PhotoTagBadge(tag, qs(badge(tag, photo)), qs(help(tag, photo, originals))));
        badges->addStretch(1);
        stack->addLayout(badges);
    }

    // At most one outcome is shown, in this order: the reason from the photo's own eligibility,
    // the reason from its last job, the reason it is not compressed again, and last the saving. A
    // photo with a finished job skips the third, so with no kept reason it reaches the card that
    // says what was saved.
    auto verdict = photo.eligibility(settings.includePNG(), settings.includeRAW());
    auto context = env_.model->rowContext();
    // Kept by a rule, or by its last job: either way there is no saving to promise.
    if (!verdict.keptReason) verdict.keptReason = context.keptAsIsReason(item);
    // A copy, or an original compressed earlier (and not finished here), says so instead of a saving.
    const auto notAgain = context.finishedJob(item) ? std::nullopt : context.notCompressedReason(item);
    if (verdict.keptReason) {
        stack->addWidget(keptAsIsCard(*verdict.keptReason));
    } else if (notAgain) {
        stack->addWidget(keptAsIsCard(*notAgain, tr("Not Compressed Again")));
    } else if (!viewerShows_) {
        // A done photo shows what its copy saved, not what one was expected to save.
        const EncodeJob* done = context.finishedJob(item);
        // Either source may give no result; the card is then left out, while the resolution row
        // below is still considered.
        auto result = done ? std::optional(PhotoInspectorTexts::finished(photo, *done))
                           : PhotoInspectorTexts::result(photo, context.photoEstimate(item, photo, context.photoQuality));
        if (result) {
            // The verb follows the same test as the figures: "Saved" goes with a finished job,
            // "Saves" with an estimate.
            ResultCard::Values values{.title = qs(result->title), .before = result->before, .after = result->after,
                                      .isRough = result->isRough, .verb = done ? tr("Saved") : tr("Saves"),
                                      .info = qs(result->info)};
            if (result->offersMeasure) {
                values.infoActionTitle = tr("Measure Exactly");
                // Capturing `this` is sound because the card sits inside this inspector and is
                // destroyed with it.
                values.infoAction = [this] { measureExactly(); };
            }
            if (result->missing) values.missing = qs(*result->missing);
            stack->addWidget(new ResultCard(values));
        }
        if (auto row = PhotoInspectorTexts::resolution(photo, settings.photoQuality(), settings.photoResolution()))
            stack->addWidget(new InspectorRow(tr("Resolution"), qs(row->text), qs(row->help)));
    }
    // From here on the parts do not depend on the verdict: a photo kept as it is still gets its
    // pair card, details and archive section.
    if (photo.isRAWPair()) stack->addWidget(new RAWPairCard(photo, settings.includeRAW(), OriginalsHandling::of(settings)));
    // PhotoDetailsRows starts its read in its constructor, so reading begins only when the section
    // calls this factory. The item is captured by value for that later call. Both sections here
    // get a default density, not one handed down from the column.
    stack->addWidget(new InspectorSection(tr("Details"), std::nullopt, "inspector.section.photo.details",
                                          InspectorSection::Start::collapsed, env_.viewSettings(), InspectorDensity{},
                                          [item](const InspectorDensity&) { return new PhotoDetailsRows(item); }));
    stack->addWidget(new OriginalArchiveSection(env_, item, InspectorDensity{}));
    return column;
}

// The column's own quality choice, used when the viewer supplies no list. It edits the stored
// photo quality, which applies beyond this selection.
QWidget* PhotoInspector::quality() {
    auto& settings = env_.settings();
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new InkLabel(tr("Photo Quality"), LabelTier::secondary,
                                   Typography::font(TextStyle::subheadline, QFont::DemiBold)));
    header->addStretch(1);
    // The explanation is composed for the quality and pixel limit in force while the block is
    // built.
    header->addWidget(new InfoButton(qs(PhotoInspectorTexts::qualityInfo(settings.photoQuality(), settings.photoMaxPixels()))));
    column->addLayout(header);
    auto* segments = new QWidget;
    segments->setObjectName("photoQuality");
    segments->setAccessibleName(tr("Photo Quality"));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A button group is exclusive by default, so checking one level releases the others.
    auto* group = new QButtonGroup(segments);
    for (auto level : {PhotoQuality::high, PhotoQuality::balanced, PhotoQuality::smaller}) {
        auto* button = new SegmentButton(qs(PhotoInspectorTexts::qualityTitle(level)));
        button->setChecked(settings.photoQuality() == level);
        // The level's integer serves as the button's id and is turned back into a level at the
        // click. No level may have the value -1, which makes the group assign an id of its own.
        group->addButton(button, int(level));
        row->addWidget(button);
    }
    // `idClicked` reports clicks and not setChecked(), so marking the stored level above writes
    // nothing. The settings are captured by reference and must outlive the block.
    connect(group, &QButtonGroup::idClicked, block,
            [&settings](int id) { settings.setPhotoQuality(PhotoQuality(id)); });
    column->addWidget(segments);
    return block;
}

} // namespace shrinkwell
