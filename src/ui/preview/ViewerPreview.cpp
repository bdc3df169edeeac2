/*
 * Connects the main window's viewer to one PreviewController, which holds the session, the result
 * on show and the zoom. The stage widget is built on first request and may be absent, so each use
 * of it is guarded. Showing an item or a job's result configures the controller first, then hands
 * it the source, then gives the stage the keyboard focus. Delete travels from the key filter
 * through a confirmation to the session's navigator, whose callback moves the viewer on.
 */
#include "ui/preview/ViewerPreview.h"

#include "ui/base/AppSignals.h"
#include "ui/base/ViewerModel.h"
#include "ui/base/WindowRegistry.h"
#include "appmodel/AppModel.h"
#include "appmodel/jobs/JobsModel.h"
#include "ui/browser/DeletionConfirmation.h"
#include "ui/collection/ThumbnailService.h"
#include "ui/preview/PreviewHost.h"
#include "ui/preview/PreviewKeyFilter.h"
#include "ui/preview/PreviewQualityList.h"
#include "ui/preview/PreviewStage.h"
#include "ui/kit/QtText.h"

#include <QApplication>
#include <QPointer>

namespace shrinkwell {

ViewerPreview::ViewerPreview(const UiContext& context, ViewerModel& viewer)
    : ViewerPreview(context, viewer, PreviewHost::makeController(context, MediaSource())) {}

ViewerPreview::ViewerPreview(const UiContext& context, ViewerModel& viewer, std::unique_ptr<PreviewController> controller)
    : context_(context), viewer_(viewer), controller_(std::move(controller)) {
    controller_->configure(context.model, {});
}

ViewerPreview::~ViewerPreview() {
    // The stage was built on the controller, so it has to go first. If a parent widget has already
    // destroyed it, the QPointer is null and the delete does nothing.
    delete stage_.data();
    controller_->close();
}

QWidget* ViewerPreview::stage() {
    // One stage is reused between calls; if it was destroyed elsewhere the QPointer reads null and
    // a new one is built and wired again.
    if (stage_) return stage_;
    stage_ = new PreviewStage(*controller_, *context_.mainQueue, context_.thumbnails, PreviewStage::Host::viewer);
    stage_->onDoubleClick = [this] { viewer_.back(); };
    stage_->onOpenInNewWindow = [this] {
        if (context_.windows) context_.windows->previews.open(controller_->session().current());
    };
    keys_ = new PreviewKeyFilter(stage_, controller_->keyRouter([this] { viewer_.close(ViewerModel::Reveal::yes); }));
    keys_->onDelete = [this](const QKeyEvent&) { return deleteShown(); };
    return stage_;
}

MediaSource ViewerPreview::current() const {
    if (const auto& result = controller_->result()) return result->resultSource;
    return controller_->session().current();
}

void ViewerPreview::show(const MediaSource& source, const std::optional<MediaItem>& item) {
    // The list that opens an item attaches itself just before: the viewer steps through that one.
    controller_->configure(context_.model, {});
    controller_->show(source, item);
    controller_->load();
    if (stage_) stage_->setFocus();
}

std::optional<ResultViewing> ViewerPreview::lookUpResult(const MediaSource& source) const {
    if (!context_.jobs || !context_.model) return std::nullopt;
    return context_.jobs->resultShowing(source);
}

void ViewerPreview::attachCompletedList(const std::string& key) {
    AppModel* model = context_.model;
    if (!model || !context_.jobs) return;
    PreviewNavigator::List list = context_.jobs->completedResults();
    // The Completed list follows what the viewer shows.
    list.reveal = [bus = QPointer<AppSignals>(context_.bus)](const std::string& itemKey) {
        if (bus) Q_EMIT bus->resultRevealed(qs(itemKey));
    };
    completed_ = model->previewNavigator().attach(std::move(list));
    model->previewNavigator().remember(key);
}

void ViewerPreview::showResult(const EncodeJob& job) {
    if (!context_.jobs || !context_.model) return;
    ResultViewing result = context_.jobs->resultViewing(job);
    const std::string key = result.resultSource.itemKey();
    const PreviewNavigator& attached = context_.model->previewNavigator();
    // A list that already holds this result stays attached, so stepping goes on in it. The
    // completed list takes over only when the attached one has no position for the key.
    if (!attached.position(key)) attachCompletedList(key);
    controller_->configure(context_.model, {});
    controller_->showResult(std::move(result), [this](const MediaSource& source) { return lookUpResult(source); });
    if (stage_) stage_->setFocus();
}

bool ViewerPreview::leaveZoom() {
    PreviewZoomModel& zoom = controller_->zoom();
    if (zoom.mode() == PreviewZoomModel::Mode::fit) return false;
    // Toggling the mode that is already on goes back to fit. The return value tells the caller
    // whether there was a zoom to leave.
    zoom.toggle(zoom.mode());
    return true;
}

void ViewerPreview::close() { controller_->close(); }

QWidget* ViewerPreview::makeQualityList(const QString& title) {
    return new PreviewQualityList(*controller_, title, PreviewQualityList::CompareButton::hidden);
}

// Returns true on every path, refusals and a cancelled confirmation included, so the key filter is
// told the key was dealt with.
bool ViewerPreview::deleteShown() {
    PreviewSession& session = controller_->session();
    const auto& item = session.item();
    AppModel* model = context_.model;
    PreviewNavigator& navigator = session.navigator();
    // A quality version, the loupe or a finished job's copy on screen is not what Delete would move.
    if (!model || !controller_->canDeleteShown(viewer_.allowsLibraryDeletion())) {
        QApplication::beep();
        return true;
    }
    // Nothing leaves the library unasked: the main window's confirmation, Cancel by default.
    const auto summary = model->libraryDeletion().summary({*item});
    if (summary.count() == 0) {
        QApplication::beep();
        return true;
    }
    if (!DeletionConfirmation::ask(summary, stage_ ? stage_->window() : nullptr)) return true;
    const std::string key = item->source.itemKey();
    // The callback may run after this viewer is gone. The destructor deletes the stage, so a stage
    // that is still alive shows that the captured this is valid too; it must be tested before
    // anything else.
    QPointer<PreviewStage> alive = stage_;
    navigator.requestDelete(key, [this, alive, key] {
        if (!alive) return;
        PreviewSession& shown = controller_->session();
        // If the viewer has moved to another item in the meantime, it stays there.
        if (shown.current().itemKey() != key) return;
        // The next neighbour is preferred, then the previous one; with neither left there is
        // nothing to show and the viewer closes without a reveal.
        if (shown.navigator().hasNeighbour(key, +1)) shown.step(+1);
        else if (shown.navigator().hasNeighbour(key, -1)) shown.step(-1);
        else viewer_.close(ViewerModel::Reveal::no);
    });
    return true;
}

} // namespace shrinkwell
