/*
 * Builds four pages once and then lets the session's phase decide which one is on top. The first
 * show asks for the video; the answer goes to the session's open, and each change the session
 * announces runs refresh, which updates the stage and switches the page. The comparison model's
 * own changes take a shorter path, straight to the stage's transport and only while the stage is
 * shown. Keys come through a filter on the whole application, so they work whichever child of the
 * window has the focus.
 */
#include "ui/compare/ComparisonView.h"

#include "ui/base/UiContext.h"
#include "appmodel/AppModel.h"
#include "ui/compare/ComparisonSetupScreen.h"
#include "ui/compare/ComparisonStage.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/QtText.h"
#include "ui/player/SinkPlayerSound.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Typography.h"
#include "ui/kit/WindowCloseObserver.h"
#include "ui/kit/WheelGuard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace shrinkwell {

using ComparisonPhase = ComparisonSession::Phase;

ComparisonView::Parts ComparisonView::forWindow(const UiContext& context, ThumbnailSource* thumbnails) {
    Parts parts;
    parts.main = context.mainQueue;
    parts.comparison = std::make_unique<ComparisonModel>(
        *context.mainQueue,
        ComparisonModel::Services::live(*context.mainQueue, context.model->settings().store(), SinkPlayerSound::factory()));
    parts.queueing = ComparisonSession::Queueing::of(*context.model, [] { QApplication::beep(); });
    // Captures the model pointer by value rather than the context, so the function does not depend
    // on the context reference once this call has returned. The model itself must outlive every
    // call.
    parts.resolve = [model = context.model](const MediaSource& source,
                                            std::function<void(std::optional<MediaItem>)> done) {
        model->resolveItem(source, std::move(done));
    };
    parts.thumbnails = thumbnails;
    return parts;
}

ComparisonView::ComparisonView(ComparisonRequest request, Parts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
    // The session works on the comparison held in parts_. The header declares parts_ before
    // session_, so the session is destroyed first; keep that order.
    session_ = std::make_unique<ComparisonSession>(*parts_.main, std::move(request), *parts_.comparison,
                                                   parts_.queueing);
    setMinimumSize(640, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);

    waiting_ = new QWidget(pages_);
    auto* waitingColumn = new QVBoxLayout(waiting_);
    auto* spinner = new Spinner(waiting_);
    spinner->setFixedSize(32, 32);
    waitingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    pages_->addWidget(waiting_);

    // The source no longer resolves (deleted from the library, file moved): say so instead of
    // spinning for ever.
    unavailable_ = new QWidget(pages_);
    auto* unavailableColumn = new QVBoxLayout(unavailable_);
    unavailableColumn->setSpacing(12);
    unavailableColumn->addStretch(1);
    auto* headline = new QLabel(tr("Video Not Available"), unavailable_);
    headline->setFont(Typography::font(TextStyle::title3, QFont::DemiBold));
    headline->setAlignment(Qt::AlignCenter);
    auto* explanation = new QLabel(tr("This video is no longer in the library or in its folder, so it cannot be "
                                      "compared. Close this window and choose the video again."),
                                   unavailable_);
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setMaximumWidth(420);
    auto* close = new QPushButton(tr("Close"), unavailable_);
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
    unavailableColumn->addWidget(headline, 0, Qt::AlignHCenter);
    unavailableColumn->addWidget(explanation, 0, Qt::AlignHCenter);
    unavailableColumn->addWidget(close, 0, Qt::AlignHCenter);
    unavailableColumn->addStretch(1);
    pages_->addWidget(unavailable_);

    setupScroll_ = new QScrollArea(pages_);
    setupScroll_->setWidgetResizable(true);
    setupScroll_->setFrameShape(QFrame::NoFrame);
    WheelGuard::install(setupScroll_);
    setup_ = new ComparisonSetupScreen(*session_, parts_.thumbnails);
    setupScroll_->setWidget(setup_);
    pages_->addWidget(setupScroll_);

    stage_ = new ComparisonStage(*session_, pages_);
    pages_->addWidget(stage_);

    // Closing ends the comparison and deletes its samples; minimising or hiding the window does not.
    new WindowCloseObserver(this, [this] { session_->close(); });
    watches_.push_back(session_->changed.connect([this] { refresh(); }));
    watches_.push_back(parts_.comparison->changed.connect([this] {
        if (pages_->currentWidget() == stage_) stage_->refreshTransport();
    }));
    qApp->installEventFilter(this);
    // Picks the first page without waiting for a signal. It comes last because refresh uses the
    // stage, the setup screen and the stack.
    refresh();
}

// The order matters. The filter and the connections go first, so closing the session cannot call
// refresh on a view being torn down. The pages are deleted by hand because QWidget would delete
// its children only after the members, session_ and parts_ among them, are gone.
ComparisonView::~ComparisonView() {
    qApp->removeEventFilter(this);
    watches_.clear();
    session_->close();
    delete pages_; // the pages show the session and the players: they go before them
}

QWidget* ComparisonView::currentPage() const {
    return pages_->currentWidget();
}

void ComparisonView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // resolving_ is never reset, so hiding and showing the window again does not ask a second
    // time.
    if (resolving_ || !parts_.resolve) return;
    resolving_ = true;
    std::weak_ptr<ComparisonView*> alive = alive_;
    parts_.resolve(session_->request().source, [alive](std::optional<MediaItem> item) {
        if (auto view = alive.lock()) (*view)->session_->open(std::move(item));
    });
}

void ComparisonView::refresh() {
    // A view placed inside another window leaves that window's title alone.
    if (window() == this) setWindowTitle(qs(session_->windowTitle()));
    // The stage is refreshed in every phase, before the switch below, so it is up to date when it
    // comes to the front.
    stage_->refresh();
    switch (session_->phase()) {
    case ComparisonPhase::waiting:
        pages_->setCurrentWidget(waiting_);
        break;
    case ComparisonPhase::unavailable:
        pages_->setCurrentWidget(unavailable_);
        break;
    case ComparisonPhase::setup:
        setup_->refresh();
        pages_->setCurrentWidget(setupScroll_);
        break;
    case ComparisonPhase::stage:
        pages_->setCurrentWidget(stage_);
        break;
    }
}

// Accepts only widgets of this view's own window: a dialog has its own window and keeps its keys,
// and an object that is no widget casts to null.
bool ComparisonView::isInThisWindow(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->window() == window() && isVisible();
}

bool ComparisonView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !isInThisWindow(watched)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad carries the keypad modifier; masking it out lets that key count as
    // plain too.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Esc leaves full screen first, then closes a comparison that has a window of its own.
    if (plain && key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
        // Each press does one step, since auto-repeat is excluded: held down, Esc leaves full
        // screen but does not go on to close. In a view inside another window that is not full
        // screen, the key passes on.
        if (window()->isFullScreen()) window()->showNormal();
        else if (window() == this) close();
        else return false;
        return true;
    }
    if (pages_->currentWidget() == stage_) return stage_->handleKey(key);
    if (pages_->currentWidget() == setupScroll_ && plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
        return setup_->triggerDefaultAction();
    return false;
}

} // namespace shrinkwell
