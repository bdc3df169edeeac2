/*
 * Keeps a stack of child views for the things a preview can display and shows those that the
 * controller's stageContent() asks for. Change signals from the session, loader, zoom and
 * comparison lead to refresh(), which hides the stack, shows the wanted views and then lays them
 * out over one another. Two players pass through: the loader's own, borrowed through setPlayer(),
 * and one for a Live Photo's video, made and owned by setPlayingLive(). Both setters detach the
 * view before they destroy its surface.
 */
#include "ui/preview/PreviewStage.h"

#include "appmodel/AppModel.h"
#include "appmodel/preview/PreviewStageContent.h"
#include "ui/player/ModelPlayerSurface.h"
#include "ui/player/PlayerView.h"
#include "ui/kit/QtText.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/ThumbnailView.h"
#include "ui/kit/Typography.h"
#include "ui/preview/PhotoStageLabel.h"
#include "ui/preview/ResultStageBar.h"
#include "ui/preview/ResultUnavailableView.h"
#include "ui/preview/ZoomControls.h"
#include "ui/preview/ZoomEventCatcher.h"
#include "ui/preview/ZoomStage.h"
#include "ui/preview/PreviewZoomMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace shrinkwell {

// The controller is kept by reference and must outlive the stage. lastSource_ starts as the
// session's current source, so a first currentChanged for that same source does not stop a Live
// Photo.
PreviewStage::PreviewStage(PreviewController& controller, MainQueue& main, ThumbnailSource* thumbnails, Host host,
                           QWidget* parent)
    : QWidget(parent), controller_(controller), main_(main), host_(host), lastSource_(controller.session().current()) {
    setMinimumSize(host == Host::window ? QSize(480, 360) : QSize(200, 150));
    setFocusPolicy(Qt::StrongFocus); // the stage, not a sidebar control, holds the keys when opened

    thumbnail_ = new ThumbnailView(thumbnails, this);
    thumbnail_->setCornerRadius(0);
    zoomStage_ = new ZoomStage(controller.zoom(), this);
    playerView_ = new PlayerView(PlayerView::Controls::floating, this);
    liveView_ = new PlayerView(PlayerView::Controls::none, this);

    failed_ = new QLabel(this);
    failed_->setAlignment(Qt::AlignCenter);
    failed_->setTextFormat(Qt::RichText);
    spinner_ = new Spinner(this);

    status_ = new QWidget(this);
    auto* column = new QVBoxLayout(status_);
    column->setSpacing(10);
    statusSymbol_ = new QLabel(status_);
    statusSymbol_->setAlignment(Qt::AlignCenter);
    statusText_ = new QLabel(status_);
    statusText_->setAlignment(Qt::AlignCenter);
    statusText_->setWordWrap(true);
    download_ = new QPushButton(tr("Download && Play"), status_);
    column->addWidget(statusSymbol_);
    column->addWidget(statusText_);
    column->addWidget(download_, 0, Qt::AlignHCenter);
    connect(download_, &QPushButton::clicked, this, &PreviewStage::downloadAndPlay);

    controls_ = new ZoomControls(controller.zoom(), this);
    caption_ = new PhotoStageLabel(this);
    connect(caption_, &PhotoStageLabel::playToggled, this, [this] { setPlayingLive(!playingLive_); });
    resultBar_ = new ResultStageBar(controller, this);
    unavailable_ = new ResultUnavailableView(this);
    unavailable_->showOriginal = [this] { controller_.showResultSide(PreviewController::ResultSide::original); };

    PreviewZoomMenu::enlist(this, controller.zoom(), [&controller](PreviewZoomModel::Mode mode) { return controller.allows(mode); });
    catcher_ = new ZoomEventCatcher(controller.zoom(), this);
    catcher_->watch(zoomStage_);
    catcher_->watch(playerView_);
    catcher_->onDoubleClick = [this] {
        if (onDoubleClick) onDoubleClick();
    };
    catcher_->onPinchStart = [this] { return pinchStart(); };
    catcher_->beep = [] { QApplication::beep(); };

    PreviewSession& session = controller.session();
    auto later = [this] { refresh(); };
    watches_.push_back(controller.resultChanged.connect(later));
    watches_.push_back(session.currentChanged.connect([this] {
        if (controller_.session().current() != lastSource_) {
            lastSource_ = controller_.session().current();
            setPlayingLive(false);
        }
        refresh();
    }));
    watches_.push_back(session.itemChanged.connect(later));
    watches_.push_back(session.shownQualityChanged.connect(later));
    watches_.push_back(session.photoQualityChanged.connect(later));
    watches_.push_back(controller.variants().changed.connect(later));
    watches_.push_back(controller.photo().changed.connect(later));
    watches_.push_back(controller.loader().changed.connect(later));
    // The surface was built on the loader's player, so it is dropped as soon as the loader
    // announces that the player is closing.
    watches_.push_back(controller.loader().playerClosing.connect([this] { setPlayer(nullptr); }));
    // The handler keeps the last state it saw in its own mutable copy, so a change signal that
    // leaves the state equal costs no refresh.
    watches_.push_back(controller.comparison().changed.connect([this, state = ComparisonModel::State()]() mutable {
        if (controller_.comparison().state() == state) return;
        state = controller_.comparison().state();
        refresh();
    }));
    watches_.push_back(controller.zoom().changed.connect([this] {
        // Hovering moves the loupe's spot on every pointer move: only new modes and pictures rebuild.
        const auto& zoom = controller_.zoom();
        if (zoom.mode() == lastMode_ && zoom.images().size() == lastImages_) return;
        // This has to compare before lastMode_ is overwritten. Playback stops when the zoom enters
        // or leaves fit; going from one zoomed mode to another does not stop it.
        if ((zoom.mode() == PreviewZoomModel::Mode::fit) != (lastMode_ == PreviewZoomModel::Mode::fit)) setPlayingLive(false);
        lastMode_ = zoom.mode();
        lastImages_ = zoom.images().size();
        refresh();
    }));
    if (AppModel* model = session.model())
        watches_.push_back(model->settings().changed.connect([this](std::string_view) { controller_.prepareZoom(); }));
    refresh();
}

// The watches go first so that no signal calls into a stage that is half gone. The surfaces
// follow, ahead of livePlayer_, which is destroyed with the members after this body.
PreviewStage::~PreviewStage() {
    watches_.clear();
    surface_.reset();
    liveSurface_.reset();
}

// Swaps the player under the main view. The old surface is released only after the view has let go
// of it. The same pointer is left alone, so repeated refreshes do not rebuild the surface, and
// null just empties the view.
void PreviewStage::setPlayer(Player* player) {
    if (player == shownPlayer_) return;
    playerView_->setPlayer(nullptr);
    surface_.reset();
    shownPlayer_ = player;
    if (player) {
        surface_ = std::make_unique<ModelPlayerSurface>(*player);
        playerView_->setPlayer(surface_.get());
    }
}

// Starts or ends the Live Photo's video. Each change first takes down view, surface and player in
// that order, since each was given the one after it; a new player is then made only if there is a
// video to play. The closing refresh() asks stageContent() again with the new flag.
void PreviewStage::setPlayingLive(bool playing) {
    if (playing == playingLive_) return;
    playingLive_ = playing;
    liveView_->setPlayer(nullptr);
    liveSurface_.reset();
    livePlayer_.reset();
    if (playing)
        if (const auto video = controller_.liveVideo()) {
            livePlayer_ = std::make_unique<Player>(main_);
            liveSurface_ = std::make_unique<ModelPlayerSurface>(*livePlayer_);
            liveView_->setPlayer(liveSurface_.get());
            // Played once: at its end the still comes back.
            watches_.push_back(livePlayer_->ended().connect([this] {
                // Queued, because setPlayingLive(false) destroys the player whose ended signal is
                // being delivered here. Called directly, it would delete the sender in the middle
                // of its own signal.
                QMetaObject::invokeMethod(this, [this] { setPlayingLive(false); }, Qt::QueuedConnection);
            }));
            livePlayer_->open(*video);
            livePlayer_->play();
        }
    refresh();
}

QString PreviewStage::statusText() const { return statusText_->text(); }

void PreviewStage::refresh() {
    // The calls below may emit signals that lead back here. Such a nested call returns at once,
    // and the running pass goes on with the content it has already read.
    if (refreshing_) return;
    refreshing_ = true;
    const PreviewStageContent shows = controller_.stageContent(playingLive_);
    for (QWidget* w : {static_cast<QWidget*>(zoomStage_), static_cast<QWidget*>(playerView_),
                       static_cast<QWidget*>(failed_), spinner_, status_, static_cast<QWidget*>(thumbnail_),
                       static_cast<QWidget*>(controls_), static_cast<QWidget*>(caption_),
                       static_cast<QWidget*>(resultBar_), static_cast<QWidget*>(unavailable_),
                       static_cast<QWidget*>(liveView_)})
        w->hide();
    zoomStage_->setOpacity(1);
    content_ = shows.kind;
    // Only video content takes up the loader's player. For other kinds an earlier surface stays in
    // place until the player changes or closes.
    if (shows.isVideo()) setPlayer(controller_.loader().player());
    switch (shows.kind) {
    case Content::unavailable: {
        // This case needs a result whose copy holds Unavailable: the result is dereferenced
        // unchecked, and std::get throws on another alternative.
        const auto& result = *controller_.result();
        unavailable_->set(result, std::get<JobResultCopy::Unavailable>(result.copy.value));
        unavailable_->show();
        break;
    }
    case Content::photo:
    case Content::image:
    case Content::videoZoom:
        zoomStage_->setContent(shows.picture, shows.reference, shows.versions, shows.shown);
        if (shows.dimmed) zoomStage_->setOpacity(0.45);
        zoomStage_->show();
        break;
    case Content::failed:
        failed_->setText(QStringLiteral("<div style='font-size:28pt;color:#ffd60a'>\u26a0</div><div>%1</div>")
                             .arg(tr("This picture could not be opened.").toHtmlEscaped()));
        failed_->show();
        break;
    case Content::player: playerView_->show(); break;
    case Content::status: showStatus(); break;
    case Content::loading:
    case Content::none: break;
    }
    if (shows.liveVideo) liveView_->show();
    if (shows.spinner) spinner_->show();
    if (shows.controls) {
        controls_->setReasons(shows.controls->zoomDisabled, shows.controls->loupeDisabled);
        controls_->show();
    }
    if (shows.caption) {
        caption_->set(shows.caption->text, shows.caption->number, playingLive_);
        caption_->show();
    }
    if (shows.resultBar) {
        resultBar_->setResult(*controller_.result());
        resultBar_->show();
    }
    // Comes last because the layout uses size hints that the new texts have changed, and checks
    // whether the result bar is hidden.
    layoutOverlays();
    refreshing_ = false;
}

void PreviewStage::showStatus() {
    const auto& state = controller_.loader().state();
    using Kind = PlayerLoader::State::Kind;
    // The widest 16:9 frame that fits, capped at 640. A stage of 480 by 360 gives min(480, 640,
    // 640) = 480 and a frame of 480 by 270; one of 800 by 300 gives 533 by 299 after integer
    // division.
    const int w = std::min({width(), height() * 16 / 9, 640});
    thumbnail_->setSource(controller_.session().current());
    thumbnail_->setFrameSize(w, w * 9 / 16);
    thumbnail_->show();
    statusSymbol_->hide();
    download_->hide();
    statusText_->clear();
    switch (state.kind) {
    case Kind::loading:
        statusText_->setText(qs(state.text));
        status_->show();
        break;
    case Kind::failed:
        // The sentence alone: the picture behind it, or its placeholder symbol, would run through it.
        thumbnail_->hide();
        statusSymbol_->setPixmap(
            Symbols::icon(QStringLiteral("exclamationmark.triangle"), palette(), SystemColor::orange).pixmap(32, 32));
        statusSymbol_->show();
        statusText_->setText(qs(state.text));
        status_->show();
        break;
    case Kind::needsDownload: {
        // The copy's sentence is used only when a result is open on its copy side. With no result,
        // or with its original showing, it is the original that has to be fetched.
        const auto& result = controller_.result();
        statusText_->setText(result && !result->showsOriginal ? tr("This copy is not on this computer.")
                                                              : tr("The original is not on this computer."));
        download_->show();
        status_->show();
        break;
    }
    case Kind::idle:
    case Kind::ready: break;
    }
}

void PreviewStage::downloadAndPlay() {
    const auto& item = controller_.session().item();
    if (!item) return;
    // load() replaces any load under way, so one download runs at a time.
    controller_.loader().load(*item, PlayerLoader::Download::allowed, PlayerLoader::Start::playing, std::nullopt);
}

// Answers whether a pinch may leave fit, and on the way gives the zoom model a reference size. A
// result, a missing item or a disabled zoom refuses. When no usable size is found the reference
// stays as it was, and the last line accepts it only if it is positive.
bool PreviewStage::pinchStart() {
    if (controller_.result()) return false;
    const auto& item = controller_.session().item();
    if (!item || controller_.zoomDisabledReason(*item)) return false;
    PreviewZoomModel& zoom = controller_.zoom();
    if (item->kind != MediaKind::video) {
        if (const auto image = controller_.shownImage()) zoom.setReference(controller_.photoReference(*item, image));
    } else {
        ZoomSize size{double(item->width), double(item->height)};
        if (item->probe && item->probe->width >= 1) {
            // A C++ remainder keeps the sign, so 360 is added to bring the angle into 0 to 359:
            // -90 becomes 270. At 90 or 270 width and height trade places, so a 1920 by 1080 video
            // is measured as 1080 by 1920.
            const int rotation = ((item->probe->rotation % 360) + 360) % 360;
            size = rotation == 90 || rotation == 270 ? ZoomSize{double(item->probe->height), double(item->probe->width)}
                                                     : ZoomSize{double(item->probe->width), double(item->probe->height)};
        }
        if (size.width >= 1 && size.height >= 1) zoom.setReference(size);
    }
    return zoom.viewport().reference.isPositive();
}

void PreviewStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlays();
}

// The large views fill the stage, while the spinner, thumbnail and status box are centred. The
// status box is widened to 360 where there is room: a stage 480 wide gives min(440, 360) = 360,
// one 200 wide gives 160.
void PreviewStage::layoutOverlays() {
    const QRect all = rect();
    for (QWidget* w : {static_cast<QWidget*>(zoomStage_), static_cast<QWidget*>(playerView_),
                       static_cast<QWidget*>(failed_), static_cast<QWidget*>(unavailable_), static_cast<QWidget*>(liveView_)})
        w->setGeometry(all);
    const QSize spin = spinner_->sizeHint() * 2;
    spinner_->setGeometry(QRect(all.center() - QPoint(spin.width() / 2, spin.height() / 2), spin));
    const QSize thumb = thumbnail_->sizeHint();
    thumbnail_->setGeometry(QRect(all.center() - QPoint(thumb.width() / 2, thumb.height() / 2), thumb));
    const QSize status = status_->sizeHint().expandedTo(QSize(std::min(width() - 40, 360), 0));
    status_->setGeometry(QRect(all.center() - QPoint(status.width() / 2, status.height() / 2), status));
    controls_->adjustSize();
    controls_->move(width() - controls_->width() - 12, 12);
    caption_->fitWidth(std::max(0, width() - 200));
    caption_->adjustSize();
    caption_->move(0, 0);
    const int barHeight = resultBar_->sizeHint().height();
    resultBar_->setGeometry(0, 0, width(), barHeight);
    if (!resultBar_->isHidden()) {
        // Below the bar, where it takes the top edge.
        controls_->move(controls_->x(), barHeight);
        caption_->move(0, barHeight - 12);
    }
    // Raised in this order, the result bar ends up on top, also over the caption that reaches 12
    // pixels up into it.
    controls_->raise();
    caption_->raise();
    resultBar_->raise();
}

void PreviewStage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), host_ == Host::window ? QColor(Qt::black) : palette().color(QPalette::Base));
}

void PreviewStage::contextMenuEvent(QContextMenuEvent* event) {
    // With no callback set, a result open or the zoom outside fit, no menu appears. exec() blocks
    // until the menu closes, so a menu on the stack lives long enough.
    if (!onOpenInNewWindow || controller_.result() || controller_.zoom().mode() != PreviewZoomModel::Mode::fit) return;
    QMenu menu(this);
    menu.addAction(tr("Open in New Window"), this, [this] { onOpenInNewWindow(); });
    menu.exec(event->globalPos());
}

} // namespace shrinkwell
