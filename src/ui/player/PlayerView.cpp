/*
 * Shows the newest frame of an attached player, centred on black, with a bar of transport buttons
 * over it. Attaching a player connects the view to its mailbox; each signal from there replaces
 * the held frame and asks for a repaint, so painting never touches the player. Code here reaches
 * the player through player(), which turns null when the mailbox is destroyed. Resizing both
 * places the bar anew and tells the player the new picture size.
 */
#include "ui/player/PlayerView.h"

#include "ui/kit/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace shrinkwell {

namespace {
const QColor controlInk(255, 255, 255, 230);
}

PlayerView::PlayerView(Controls controls, QWidget* parent)
    : QWidget(parent), controls_(controls), bar_(new QWidget(this)), play_(new QToolButton(bar_)) {
    // paintEvent() fills the whole rectangle itself, which this attribute demands, so Qt can skip
    // erasing the background before every frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Controls sit on the picture, so they keep light ink on a dark veil in any palette.
    QPalette veil;
    veil.setColor(QPalette::Window, QColor(0, 0, 0, 140));
    bar_->setPalette(veil);
    bar_->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(bar_);
    layout->setContentsMargins(6, 4, 6, 4);
    play_->setAutoRaise(true);
    layout->addWidget(play_);
    connect(play_, &QToolButton::clicked, this, [this] {
        if (PlayerSurface* p = player()) {
            p->isPlaying() ? p->pause() : p->play();
            refreshPlayButton();
        }
    });
    if (controls != Controls::none) {
        fullScreen_ = new QToolButton(bar_);
        fullScreen_->setAutoRaise(true);
        fullScreen_->setIcon(Symbols::icon("arrow.up.left.and.arrow.down.right", controlInk));
        fullScreen_->setToolTip("Full Screen");
        layout->addWidget(fullScreen_);
        // The window is looked up at each click, so the button still acts on the right one after
        // the view is moved to another parent.
        connect(fullScreen_, &QToolButton::clicked, this, [this] {
            QWidget* top = window();
            top->isFullScreen() ? top->showNormal() : top->showFullScreen();
        });
    }
    // Comes last because it measures the bar, whose buttons must already be in the layout.
    setControls(controls);
}

// A player destroyed before the view took its mailbox along, so player() is null here and nothing
// is called on it.
PlayerView::~PlayerView() {
    if (PlayerSurface* p = player())
        p->pause();
}

// The player being left is only disconnected, not paused.
void PlayerView::setPlayer(PlayerSurface* player) {
    if (player == this->player())
        return;
    if (mailbox_)
        disconnect(mailbox_, nullptr, this, nullptr);
    player_ = player;
    mailbox_ = player ? &player->frames() : nullptr;
    // Reading at once shows the current picture of a paused player. It also clears a pending
    // announcement that no view picked up, without which the mailbox would not signal again.
    frame_ = mailbox_ ? mailbox_->latest() : QImage();
    if (mailbox_) {
        player_->setViewSide(viewSide());
        connect(mailbox_, &VideoFrameMailbox::frameReady, this, [this] {
            // latest() must be called on every signal, as the read is what lets the mailbox
            // announce the next frame.
            frame_ = mailbox_->latest();
            update();
        });
    }
    refreshPlayButton();
    update();
}

int PlayerView::viewSide() const {
    // A view of 640 by 360 at a pixel ratio of 1.5 gives 960.
    return qRound(qMax(width(), height()) * devicePixelRatioF());
}

void PlayerView::setControls(Controls controls) {
    controls_ = controls;
    bar_->setVisible(controls != Controls::none);
    layoutControls();
}

bool PlayerView::controlsShown() const {
    // Asks for the explicit hidden flag, so the answer is right even before the window itself is
    // on screen.
    return !bar_->isHidden();
}

void PlayerView::refreshPlayButton() {
    PlayerSurface* p = player();
    play_->setEnabled(p != nullptr);
    // Without a player the button is disabled and shows the play symbol.
    const bool playing = p && p->isPlaying();
    play_->setIcon(Symbols::icon(playing ? "pause.fill" : "play.fill", controlInk));
    play_->setToolTip(playing ? "Pause" : "Play");
}

void PlayerView::layoutControls() {
    bar_->adjustSize();
    QRect bar(QPoint(), bar_->sizeHint());
    if (controls_ == Controls::inlineBar)
        bar.setWidth(width());
    // The centre is half a bar above the bottom edge, and a floating bar is raised 12 more: with a
    // height of 300 and a bar of 40 it lies at 300 - 20 - 12 = 268.
    bar.moveCenter(QPoint(width() / 2, height() - bar.height() / 2 - (controls_ == Controls::floating ? 12 : 0)));
    bar_->setGeometry(bar);
}

void PlayerView::resizeEvent(QResizeEvent* event) {
    layoutControls();
    if (player()) player_->setViewSide(viewSide());
    QWidget::resizeEvent(event);
}

void PlayerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (frame_.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1920 by 1080 frame in an 800 by 600 view becomes 800 by 450, leaving 75 of black above and
    // below. Smaller frames are enlarged the same way.
    QSizeF fitted = QSizeF(frame_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(), fitted);
    target.moveCenter(QRectF(rect()).center());
    painter.drawImage(target, frame_);
}

} // namespace shrinkwell
